// One playing stream sound: reads its timeline's blocks in frame order from a start frame (looping with
// the timeline), decodes a little ahead of what is played, and knows from the samples played which movie
// frame the sound has reached. Frames without a block play as silence of a frame's length, so the sound
// keeps the movie's time through gaps.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/sound/pcm_buffer.h"
#include "engine/sound/sound_decoder.h"
#include "engine/sound/stream_track.h"

namespace spoolmar::sound {

class StreamVoice {
public:
    StreamVoice(std::shared_ptr<const StreamTrack> track, int startFrame, int outputRate);

    // Adds the voice's next `frames` output frames (stereo) into `mix`.
    void mixInto(int32_t* mix, size_t frames);

    int startFrame() const { return startFrame_; }
    // Movie frames the sound has moved on from its start frame, by the samples played so far.
    int64_t framesElapsed() const { return elapsed_; }
    // The same with the part of the current frame played, as a fraction.
    double exactFramesElapsed() const { return exactElapsed_; }
    // The timeline frame the sound is at now (start frame plus frames elapsed, wrapped at the end).
    int currentFrame() const;
    const StreamTrack& track() const { return *track_; }

private:
    struct Mark {
        int64_t serial;  // frames since the start frame
        double position; // stream sample frame where that frame begins
    };

    void readFrame();
    void padTo(double position);
    void decode(std::span<const uint8_t> data);
    int64_t end() const { return base_ + int64_t(buffer_.frames()); }
    void ensure(int64_t position);
    void trim();

    std::shared_ptr<const StreamTrack> track_;
    int startFrame_ = 0;
    int outputRate_ = 44100;
    int channels_ = 1;
    StreamDecoder decoder_;
    PcmBuffer buffer_;
    int64_t base_ = 0; // stream sample frame of buffer_'s first frame
    size_t nextFrame_ = 0;
    int64_t framesRead_ = 0;
    double lastMark_ = 0;
    double declaredEnd_ = 0; // MP3: where the next block's samples begin, by the blocks' own counts
    bool positioned_ = false;
    size_t dropPending_ = 0; // decoded frames still to drop (the first MP3 block's seek samples)
    std::deque<Mark> marks_;
    uint64_t position_ = 0; // stream sample frames played, 32.32 fixed point
    uint64_t step_ = 0;     // stream frames per output frame, 32.32 fixed point
    int64_t elapsed_ = 0;
    double exactElapsed_ = 0;
};

} // namespace spoolmar::sound
