// Mixes every sound of a movie: event sounds and the stream sound of each playing timeline, into 16-bit
// stereo at the output rate. Not thread-safe by itself: MovieSound guards it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/sound/event_voice.h"
#include "engine/sound/stream_voice.h"

namespace spoolmar::sound {

class SoundMixer {
public:
    explicit SoundMixer(int outputRate);

    int outputRate() const { return outputRate_; }

    // Starts an event sound. With no-multiple, a sound already playing is not started again; past
    // kMaxEventVoices the start is dropped. Returns whether a voice started. A voice given a script's
    // number (not 0) reports how it ends through takeEnded(); such a start is dropped too while the
    // numbered voices playing and the ends not yet taken number kMaxVoiceEnds, so no end is lost.
    // `soundId` is whatever number the caller names its sounds by (MovieSound: a movie's and its id).
    bool startEvent(uint32_t soundId, std::shared_ptr<const PcmBuffer> sound, const SoundInfo& info,
                    uint64_t scriptVoice = 0);
    // Stops every voice of the sound (sync stop), or of the sounds first..last.
    void stopEvent(uint32_t soundId) { stopEvents(soundId, soundId); }
    void stopEvents(uint32_t first, uint32_t last);
    bool isPlaying(uint32_t soundId) const;
    // Where the first voice of the sound playing is in it (seconds), or nothing.
    std::optional<double> eventSeconds(uint32_t soundId) const;

    // One playing a script started (its number): stopped (its end told as not completed), its own
    // volume and pan set, and the peaks it reached in the last frames mixed (left, right). False,
    // or nothing, when it plays no more.
    bool stopVoice(uint64_t scriptVoice);
    bool setVoiceLevels(uint64_t scriptVoice, int volumePercent, int pan);
    std::optional<std::pair<double, double>> voicePeaks(uint64_t scriptVoice) const;

    // Starts (or restarts) the stream of the timeline instance `key` at `frame`.
    void startStream(uint64_t key, std::shared_ptr<const StreamTrack> track, int frame);
    void stopStream(uint64_t key);
    const StreamVoice* stream(uint64_t key) const;

    void stopAll();
    void stopStreams() { streams_.clear(); }
    size_t eventVoices() const { return events_.size(); }
    size_t streamVoices() const { return streams_.size(); }

    // The movie's volume (percent, 100 as recorded) and pan (-100 left only .. 100 right only), as the
    // scripts' Sound object sets them; applied to everything mixed.
    void setVolume(int percent) { volume_ = percent; }
    void setPan(int pan) { pan_ = pan; }
    int volume() const { return volume_; }
    int pan() const { return pan_; }

    // Writes `frames` stereo frames (2 × frames samples) of the mix; silence when nothing plays.
    void mix(int16_t* out, size_t frames);

    // How the voices with a script's number ended since the last call, in the order they ended:
    // played out to the end of their last loop (completed), or stopped. Every numbered voice that
    // started ends here exactly once (at most kMaxVoiceEnds are waiting between calls).
    struct VoiceEnd {
        uint64_t voice = 0;
        bool completed = false;
    };
    std::vector<VoiceEnd> takeEnded() { return std::exchange(ended_, {}); }

private:
    void ended(const EventVoice& voice, bool completed);
    size_t numberedVoices() const;

    int outputRate_;
    std::vector<EventVoice> events_;
    std::map<uint64_t, StreamVoice> streams_;
    std::vector<int32_t> scratch_;
    std::vector<VoiceEnd> ended_;
    int volume_ = 100;
    int pan_ = 0;
};

} // namespace spoolmar::sound
