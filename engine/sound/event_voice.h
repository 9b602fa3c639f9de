// One playing event sound: a decoded sound played from its in point to its out point as many times as
// its loop count says, shaped by its envelope, resampled to the output rate.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sound/pcm_buffer.h"
#include "engine/sound/sound_tags.h"

namespace spoolmar::sound {

class EventVoice {
public:
    EventVoice(uint32_t soundId, std::shared_ptr<const PcmBuffer> sound, const SoundInfo& info,
               int outputRate);

    // Adds the voice's next `frames` output frames (stereo) into `mix`; past its end it adds nothing.
    void mixInto(int32_t* mix, size_t frames);
    bool finished() const { return finished_; }
    uint32_t soundId() const { return soundId_; }
    // The number a script's start gave this playing of the sound (0: not a script's).
    uint64_t scriptVoice() const { return scriptVoice_; }
    void setScriptVoice(uint64_t voice) { scriptVoice_ = voice; }
    // This playing's own volume (percent) and pan (-100 left only .. 100 right only), taken from the
    // far side as the mixer's pan is.
    void setLevels(int volumePercent, int pan);
    // The largest level each side reached in the last frames mixed (0..1 of full scale).
    double peakLeft() const { return peakLeft_ / 32768.0; }
    double peakRight() const { return peakRight_ / 32768.0; }
    // Where the voice is in its sound, in seconds from the sound's start.
    double seconds() const { return sound_ && sound_->rate > 0 ? double(position_ >> 32) / sound_->rate : 0; }

private:
    // The envelope's left and right levels (0..32768) at a position in 44.1 kHz frames.
    void levelsAt(uint64_t pos44, int32_t& left, int32_t& right) const;

    uint32_t soundId_;
    std::shared_ptr<const PcmBuffer> sound_;
    SoundInfo info_;
    int outputRate_;
    uint64_t begin_ = 0; // 32.32 fixed point, in the sound's frames
    uint64_t end_ = 0;
    uint64_t position_ = 0;
    uint64_t step_ = 0;
    uint32_t loopsLeft_ = 1;
    uint64_t played_ = 0; // output frames played, for the envelope
    bool finished_ = false;
    uint64_t scriptVoice_ = 0;
    int64_t gainLeft_ = 32768, gainRight_ = 32768; // 32768: as recorded
    int32_t peakLeft_ = 0, peakRight_ = 0;
};

} // namespace spoolmar::sound
