#include "engine/sound/sound_mixer.h"

#include <algorithm>

#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

SoundMixer::SoundMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : kMixRate) {}

bool SoundMixer::startEvent(uint32_t soundId, std::shared_ptr<const PcmBuffer> sound, const SoundInfo& info,
                            uint64_t scriptVoice) {
    if (!sound || (info.noMultiple && isPlaying(soundId)) || events_.size() >= kMaxEventVoices)
        return false;
    // Each numbered voice ends once, so the ends kept stay within their limit as long as the voices
    // playing with a number and the ends not yet taken stay within it together.
    if (scriptVoice != 0 && ended_.size() + numberedVoices() >= kMaxVoiceEnds)
        return false;
    EventVoice voice(soundId, std::move(sound), info, outputRate_);
    if (voice.finished())
        return false;
    voice.setScriptVoice(scriptVoice);
    events_.push_back(std::move(voice));
    return true;
}

void SoundMixer::ended(const EventVoice& voice, bool completed) {
    if (voice.scriptVoice() != 0)
        ended_.push_back({voice.scriptVoice(), completed});
}

size_t SoundMixer::numberedVoices() const {
    return size_t(std::count_if(events_.begin(), events_.end(),
                                [](const EventVoice& v) { return v.scriptVoice() != 0; }));
}

void SoundMixer::stopEvents(uint32_t first, uint32_t last) {
    std::erase_if(events_, [&](const EventVoice& v) {
        if (v.soundId() < first || v.soundId() > last)
            return false;
        ended(v, false);
        return true;
    });
}

bool SoundMixer::stopVoice(uint64_t scriptVoice) {
    if (scriptVoice == 0)
        return false;
    const size_t before = events_.size();
    std::erase_if(events_, [&](const EventVoice& v) {
        if (v.scriptVoice() != scriptVoice)
            return false;
        ended(v, false);
        return true;
    });
    return events_.size() != before;
}

bool SoundMixer::setVoiceLevels(uint64_t scriptVoice, int volumePercent, int pan) {
    for (EventVoice& v : events_)
        if (scriptVoice != 0 && v.scriptVoice() == scriptVoice) {
            v.setLevels(volumePercent, pan);
            return true;
        }
    return false;
}

std::optional<std::pair<double, double>> SoundMixer::voicePeaks(uint64_t scriptVoice) const {
    for (const EventVoice& v : events_)
        if (scriptVoice != 0 && v.scriptVoice() == scriptVoice && !v.finished())
            return std::make_pair(v.peakLeft(), v.peakRight());
    return std::nullopt;
}

std::optional<double> SoundMixer::eventSeconds(uint32_t soundId) const {
    for (const EventVoice& v : events_)
        if (v.soundId() == soundId && !v.finished())
            return v.seconds();
    return std::nullopt;
}

bool SoundMixer::isPlaying(uint32_t soundId) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const EventVoice& v) { return v.soundId() == soundId; });
}

void SoundMixer::startStream(uint64_t key, std::shared_ptr<const StreamTrack> track, int frame) {
    streams_.erase(key);
    if (!track || track->frameCount() == 0 || (streams_.size() >= kMaxStreamVoices))
        return;
    streams_.emplace(key, StreamVoice(std::move(track), frame, outputRate_));
}

void SoundMixer::stopStream(uint64_t key) {
    streams_.erase(key);
}

const StreamVoice* SoundMixer::stream(uint64_t key) const {
    auto it = streams_.find(key);
    return it == streams_.end() ? nullptr : &it->second;
}

void SoundMixer::stopAll() {
    for (const EventVoice& v : events_)
        ended(v, false);
    events_.clear();
    streams_.clear();
}

void SoundMixer::mix(int16_t* out, size_t frames) {
    // In pieces, so the scratch buffer stays small whatever the caller asks for.
    constexpr size_t kPiece = 4096;
    scratch_.resize(2 * kPiece);
    while (frames > 0) {
        const size_t n = std::min(frames, kPiece);
        std::fill(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(2 * n), 0);
        for (auto& voice : events_)
            voice.mixInto(scratch_.data(), n);
        for (auto& [key, voice] : streams_)
            voice.mixInto(scratch_.data(), n);
        if (volume_ != 100 || pan_ != 0) {
            // Pan takes from the far side: full left (-100) silences the right channel.
            const int64_t left = int64_t(volume_) * (100 - std::max(pan_, 0));
            const int64_t right = int64_t(volume_) * (100 + std::min(pan_, 0));
            for (size_t i = 0; i < 2 * n; i += 2) {
                scratch_[i] = int32_t(std::clamp<int64_t>(scratch_[i] * left / 10000, -32768, 32767));
                scratch_[i + 1] =
                    int32_t(std::clamp<int64_t>(scratch_[i + 1] * right / 10000, -32768, 32767));
            }
        }
        for (size_t i = 0; i < 2 * n; ++i)
            out[i] = int16_t(std::clamp(scratch_[i], -32768, 32767));
        std::erase_if(events_, [&](const EventVoice& v) {
            if (!v.finished())
                return false;
            ended(v, true);
            return true;
        });
        out += 2 * n;
        frames -= n;
    }
}

} // namespace spoolmar::sound
