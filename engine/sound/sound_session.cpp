#include "engine/sound/sound_session.h"

#include "engine/sound/flv_audio.h"
#include "engine/sound/sound_limits.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::sound {

std::unique_ptr<SoundSession> SoundSession::forMovie(std::shared_ptr<const Movie> movie) {
    if (!movie)
        return nullptr;
    const bool scripted = !movie->usesActionScript3() || movie->hasAbc;
    auto session = std::make_unique<SoundSession>(std::move(movie));
    if (session->hasSound())
        session->movieSound().decodeAll(); // still on the loading thread
    else if (!scripted)
        return nullptr;
    return session;
}

SoundSession::SoundSession(std::shared_ptr<const Movie> movie) : movie_(movie), sound_(movie) {}

SoundSession::~SoundSession() {
    closeOutput();
}

bool SoundSession::openOutput() {
    if (!hasSound()) {
        outputWanted_ = true;
        return false;
    }
    outputWanted_ = false;
    return output_.open(&sound_.sound());
}

void SoundSession::closeOutput() {
    outputWanted_ = false;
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
    if (outputWanted_ && hasSound())
        openOutput(); // tried once: a machine without a device is not asked again each tick
}

std::vector<script::SoundEnd> SoundSession::takeEndedSounds() {
    std::vector<script::SoundEnd> ends;
    for (const SoundMixer::VoiceEnd& e : sound_.sound().takeEnded())
        ends.push_back({e.voice, e.completed});
    return ends;
}

namespace {
// Ticks one passTicks call mixes at most (the control's clock plays no more frames in one go).
constexpr int kMaxSilentTicks = 1000;
constexpr size_t kSilentPiece = 4096;
} // namespace

bool SoundSession::playStreamAudio(std::uint64_t stream, std::span<const std::uint8_t> file,
                                   std::span<const FlvTag> tags, double offsetSeconds) {
    StreamAudio& a = streamAudio_[stream];
    if (a.file != file.data()) {
        // Kept for the streams playing last; each is at most kMaxSoundFrames.
        while (streamAudio_.size() > 4)
            streamAudio_.erase(streamAudio_.begin()->first == stream ? std::next(streamAudio_.begin())
                                                                     : streamAudio_.begin());
        auto pcm = decodeFlvAudio(file, tags, kMaxSoundFrames);
        a.file = file.data();
        a.pcm = pcm ? std::make_shared<const PcmBuffer>(std::move(*pcm)) : nullptr;
    }
    if (!a.pcm)
        return false;
    return sound_.sound().startStreamAudio(uint16_t(stream), a.pcm, offsetSeconds);
}

void SoundSession::passTicks(int ticks) {
    if (output_.isOpen() || ticks <= 0)
        return;
    MovieSound& mix = sound_.sound();
    silentTicks_ += std::min(ticks, kMaxSilentTicks);
    // Counted from the start, so ticks of a fractional length (44100 / 24 frames) add up exactly.
    const auto due = uint64_t(std::llround(double(silentTicks_) * mix.outputRate() / mix.frameRate()));
    uint64_t left = due > silentFrames_ ? due - silentFrames_ : 0;
    silentFrames_ = std::max(due, silentFrames_);
    if (!playing_ || mix.playingVoices() == 0)
        return; // silence moves nothing
    silentMix_.resize(2 * kSilentPiece);
    while (left > 0) {
        const size_t n = size_t(std::min<uint64_t>(left, kSilentPiece));
        mix.mix(silentMix_.data(), n);
        left -= n;
    }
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
