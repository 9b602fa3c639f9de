#include "engine/sound/sound_session.h"

namespace spoolmar::sound {

std::unique_ptr<SoundSession> SoundSession::forMovie(std::shared_ptr<const Movie> movie) {
    if (!movie)
        return nullptr;
    auto session = std::make_unique<SoundSession>(std::move(movie));
    if (!session->hasSound())
        return nullptr;
    session->movieSound().decodeAll(); // still on the loading thread
    return session;
}

SoundSession::SoundSession(std::shared_ptr<const Movie> movie) : movie_(movie), sound_(movie) {}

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

void SoundSession::playerEvents(const std::vector<PlayerEvent>& events, bool tickEnds) {
    sound_.addPlayerEvents(events);
    if (tickEnds)
        sound_.endTick();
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
