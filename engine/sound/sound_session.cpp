#include "engine/sound/sound_session.h"

#include <fstream>
#include <iterator>

#include "engine/io/limits.h"
#include "engine/io/movie_reader.h"

namespace spoolmar::sound {

std::unique_ptr<SoundSession> SoundSession::open(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    file.seekg(0, std::ios::end);
    const auto size = file.tellg();
    if (size < 0 || uint64_t(size) > limits::kMaxMovieBytes)
        return nullptr;
    file.seekg(0);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto movie = LoadMovie(bytes);
    if (!movie || movie->playableFrames() <= 0)
        return nullptr;
    auto session = std::make_unique<SoundSession>(std::make_shared<const Movie>(std::move(movie.value())));
    if (!session->hasSound())
        return nullptr;
    session->movieSound().decodeAll(); // still on the loading thread
    return session;
}

SoundSession::SoundSession(std::shared_ptr<const Movie> movie)
    : movie_(movie), sound_(movie), player_(movie) {
    sound_.onPlayerEvents(player_.events());
}

SoundSession::~SoundSession() {
    closeOutput();
}

bool SoundSession::openOutput() {
    return output_.open(&sound_.sound());
}

void SoundSession::closeOutput() {
    output_.close();
}

void SoundSession::setPlaying(bool playing) {
    playing_ = playing;
    sound_.sound().setPlaying(playing);
}

void SoundSession::advanced(int frames, int from, int to) {
    if (frames <= 0)
        return;
    // A long gap (the machine slept) is crossed by seeking, as the control's session crosses it.
    constexpr int kMaxStepsPerAdvance = 1000;
    if (frames > kMaxStepsPerAdvance) {
        seeked(to);
        return;
    }
    // The main timeline standing still while the movie plays is a script's stop: ours stops too (its
    // stream with it), and its sprites play on.
    if (from == to && player_.totalFrames() > 1)
        player_.stop();
    else
        player_.play();
    for (int i = 0; i < frames; ++i) {
        player_.step();
        sound_.addPlayerEvents(player_.events());
        sound_.endTick();
    }
    if (player_.currentFrame() != to)
        seeked(to); // a script took the session elsewhere
}

void SoundSession::seeked(int frame) {
    player_.seek(frame);
    sound_.onPlayerEvents(player_.events());
}

std::optional<int> SoundSession::framesDue(int currentFrame, int totalFrames) const {
    if (!output_.isOpen() || !playing_ || totalFrames <= 0)
        return std::nullopt;
    auto stream = sound_.streamFrame();
    if (!stream)
        return std::nullopt;
    int ahead = ((*stream - currentFrame) % totalFrames + totalFrames) % totalFrames;
    // A sound behind the picture (just restarted, or a frame shown early) is waited for.
    if (ahead > totalFrames / 2)
        ahead = 0;
    return ahead;
}

} // namespace spoolmar::sound
