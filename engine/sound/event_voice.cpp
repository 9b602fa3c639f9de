#include "engine/sound/event_voice.h"

#include <algorithm>
#include <cstdlib>

#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

EventVoice::EventVoice(uint32_t soundId, std::shared_ptr<const PcmBuffer> sound, const SoundInfo& info,
                       int outputRate)
    : soundId_(soundId), sound_(std::move(sound)), info_(info),
      outputRate_(outputRate > 0 ? outputRate : kMixRate) {
    const uint64_t frames = sound_ ? sound_->frames() : 0;
    const uint64_t rate = sound_ && sound_->rate > 0 ? uint64_t(sound_->rate) : uint64_t(kMixRate);
    // In and out points count 44.1 kHz frames whatever the sound's rate.
    uint64_t in = info_.hasInPoint ? uint64_t(info_.inPoint) * rate / kMixRate : 0;
    uint64_t out = info_.hasOutPoint ? uint64_t(info_.outPoint) * rate / kMixRate : frames;
    out = std::min(out, frames);
    if (in >= out || frames < 1) {
        finished_ = true;
        return;
    }
    begin_ = in << 32;
    end_ = out << 32;
    position_ = begin_;
    step_ = (rate << 32) / uint64_t(outputRate_);
    loopsLeft_ = std::max<uint32_t>(1, info_.loopCount);
}

void EventVoice::levelsAt(uint64_t pos44, int32_t& left, int32_t& right) const {
    const auto& env = info_.envelope;
    if (env.empty()) {
        left = right = 32768;
        return;
    }
    if (pos44 <= env.front().pos44) {
        left = env.front().leftLevel;
        right = env.front().rightLevel;
        return;
    }
    for (size_t i = 1; i < env.size(); ++i) {
        if (pos44 < env[i].pos44) {
            const EnvelopePoint& a = env[i - 1];
            const EnvelopePoint& b = env[i];
            const int64_t span = int64_t(b.pos44) - int64_t(a.pos44);
            const int64_t t = int64_t(pos44) - int64_t(a.pos44);
            left = int32_t(a.leftLevel + (int64_t(b.leftLevel) - a.leftLevel) * t / span);
            right = int32_t(a.rightLevel + (int64_t(b.rightLevel) - a.rightLevel) * t / span);
            return;
        }
    }
    left = env.back().leftLevel;
    right = env.back().rightLevel;
}

void EventVoice::setLevels(int volumePercent, int pan) {
    const int64_t volume = std::clamp(volumePercent, 0, 1000), side = std::clamp(pan, -100, 100);
    gainLeft_ = 32768 * volume * (100 - std::max<int64_t>(side, 0)) / 10000;
    gainRight_ = 32768 * volume * (100 + std::min<int64_t>(side, 0)) / 10000;
}

void EventVoice::mixInto(int32_t* mix, size_t frames) {
    peakLeft_ = peakRight_ = 0;
    if (finished_)
        return;
    const bool leveled = gainLeft_ != 32768 || gainRight_ != 32768;
    const int16_t* s = sound_->samples.data();
    const int channels = sound_->channels;
    const uint64_t lastIndex = (end_ >> 32) - 1;
    const bool shaped = !info_.envelope.empty();
    int32_t levelL = 32768, levelR = 32768;
    if (shaped)
        levelsAt(played_ * kMixRate / uint64_t(outputRate_), levelL, levelR);
    for (size_t i = 0; i < frames; ++i) {
        if (position_ >= end_) {
            if (--loopsLeft_ == 0) {
                finished_ = true;
                return;
            }
            position_ = begin_ + (position_ - end_);
            if (position_ >= end_)
                position_ = begin_;
        }
        const uint64_t index = position_ >> 32;
        const uint64_t next = std::min(index + 1, lastIndex);
        // 15 bits of the fraction: a full-scale step times it stays within 32 bits.
        const int32_t frac = int32_t((position_ >> 17) & 0x7FFF);
        const size_t a = size_t(index) * size_t(channels);
        const size_t b = size_t(next) * size_t(channels);
        int32_t l = s[a] + (((s[b] - s[a]) * frac) >> 15);
        int32_t r = channels == 2 ? s[a + 1] + (((s[b + 1] - s[a + 1]) * frac) >> 15) : l;
        if (shaped) {
            if ((played_ & 63) == 0)
                levelsAt(played_ * kMixRate / uint64_t(outputRate_), levelL, levelR);
            l = int32_t((int64_t(l) * levelL) >> 15);
            r = int32_t((int64_t(r) * levelR) >> 15);
        }
        if (leveled) {
            l = int32_t(std::clamp<int64_t>((int64_t(l) * gainLeft_) >> 15, -32768, 32767));
            r = int32_t(std::clamp<int64_t>((int64_t(r) * gainRight_) >> 15, -32768, 32767));
        }
        peakLeft_ = std::max(peakLeft_, std::abs(l));
        peakRight_ = std::max(peakRight_, std::abs(r));
        mix[2 * i] += l;
        mix[2 * i + 1] += r;
        position_ += step_;
        ++played_;
    }
    // Played to its last frame: finished now, not at the start of the next call.
    if (position_ >= end_ && loopsLeft_ == 1)
        finished_ = true;
}

} // namespace spoolmar::sound
