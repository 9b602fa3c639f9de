// The sound of one loaded movie: its sounds and stream tracks, read from the movie's sound tags, and what
// plays of them as the player enters frames and buttons change state. The player's thread calls the
// loading and playback functions; the audio thread calls mix(). The stream of a timeline is also the
// movie's clock while it plays: streamFrame() says which frame should be showing by the samples played.
//
// Movies loaded into clips and levels are heard through the same object: everything of one movie is
// added under its movie number (0 for the first movie), so its ids, which may be the host's numbers too,
// name its own sounds, buttons and timelines; removeMovie() lets one go.
//
// The tag bodies given to it are spans into the movies' bytes: each movie must outlive its part here
// (the whole object, or until removeMovie).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_tag.h"
#include "engine/sound/sound_tags.h"
#include "engine/sound/stream_track.h"

namespace spoolmar::sound {

// The timeline id of the main timeline (sprites use their character id).
inline constexpr uint16_t kMainTimeline = 0;

// A sound, button or timeline id of the movie numbered `movie`, as the calls below take them.
constexpr uint32_t soundKey(uint16_t movie, uint16_t id) {
    return uint32_t(movie) << 16 | id;
}
constexpr uint16_t movieOfKey(uint32_t key) {
    return uint16_t(key >> 16);
}

class MovieSound {
public:
    explicit MovieSound(double frameRate, int outputRate = 44100);

    // Loading: the dictionary's DefineSound and DefineButtonSound bodies, the class names StartSound2
    // refers to, and the sound tags of each frame of each timeline that has any; all of the movie
    // numbered `movie`. A stream's blocks last a frame at `frameRate` (0: the rate given above; a loaded
    // movie's own rate may differ from the host's).
    void addDefineSound(std::span<const uint8_t> body, uint16_t movie = 0);
    void addButtonSound(std::span<const uint8_t> body, uint16_t movie = 0);
    void addSoundClass(const std::string& className, uint16_t soundId, uint16_t movie = 0);
    void addTimeline(uint16_t timelineId, const std::vector<std::vector<SoundTag>>& frameTags,
                     uint16_t movie = 0, double frameRate = 0);
    // Everything of that movie goes: its sounds and streams stop, its ids name nothing any more.
    void removeMovie(uint16_t movie);
    // Whether the movie has anything to play (the control opens the audio device only then).
    bool hasSound() const;
    // Decodes every event sound now (on a loading thread, so the first start of a long MP3 does not
    // hold up the player's thread); otherwise each is decoded when it first starts.
    void decodeAll();

    // Playback. The player reports each frame a timeline instance enters, with that frame's sound tags,
    // then ends the step; a stream whose instance entered no frame in a step stops with it (its
    // timeline stopped, or it left the stage). An instance entering the frame after the one it was at
    // goes on with its stream; any other frame (a seek, a step, a jump), or one marked `jumped`,
    // restarts the stream there. `timeline` and `button` are soundKey(movie, id) (a plain id for the
    // first movie); the sounds a frame starts are that movie's.
    void frameEntered(uint64_t instance, uint32_t timeline, int frame, std::span<const SoundTag> tags,
                      bool jumped = false);
    void endStep();
    void buttonEvent(uint32_t button, ButtonSoundEvent event);
    // Stopped: every sound stops and nothing starts. Playing again: each stream starts again at the
    // frame its instance stands at. Told the state it is in already, nothing changes.
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }
    void stopAll();
    // Stops the streams only (event sounds play on).
    void stopStreams();
    double frameRate() const { return frameRate_; }

    // What scripts ask: a sound by the name it is exported (or its class) under in the movie numbered
    // `movie` starts, `offsetSeconds`
    // into it, `loops` times, giving the number of this playing of it (0 when no sound has that name,
    // it cannot be decoded or no voice is free); stops; the movie's volume (0..kMaxScriptVolume
    // percent) and pan (-100..100).
    uint64_t startNamed(const std::string& name, double offsetSeconds, int loops, uint16_t movie = 0);
    // A NetStream's decoded audio (its number `stream`), heard from `offsetSeconds` into it; false when
    // it could not start. Stopped by stopStreamAudio or stopAll.
    bool startStreamAudio(uint16_t stream, std::shared_ptr<const PcmBuffer> pcm, double offsetSeconds);
    void stopStreamAudio(uint16_t stream);
    std::optional<double> streamAudioSeconds(uint16_t stream) const;
    void stopNamed(const std::string& name, uint16_t movie = 0);
    // One playing startNamed gave (its number): stopped alone, its own volume (0..kMaxScriptVolume
    // percent) and pan (-100..100), and its peaks (left, right; 0..1) in the last frames mixed.
    void stopVoice(uint64_t voice);
    void setVoiceLevels(uint64_t voice, double percent, double pan);
    std::optional<std::pair<double, double>> voicePeaks(uint64_t voice) const;
    void setVolume(double percent);
    void setPan(double pan);
    int volume() const;
    int pan() const;

    // The clock: the frame the stream of `instance` has reached by the samples played, or nothing
    // when that instance's stream does not play. streamFramesElapsed counts frames since the stream
    // (re)started at streamStartFrame.
    std::optional<int> streamFrame(uint64_t instance) const;
    std::optional<int64_t> streamFramesElapsed(uint64_t instance) const;
    std::optional<int> streamStartFrame(uint64_t instance) const;
    // Start frame plus frames elapsed, to a fraction of a frame (not wrapped at the timeline's end).
    std::optional<double> streamPosition(uint64_t instance) const;

    // How the voices startNamed started have ended since the last call (played out, or stopped), as
    // the audio side mixed them.
    std::vector<SoundMixer::VoiceEnd> takeEnded();

    // The audio thread's side: the next `frames` stereo frames of 16-bit samples.
    void mix(int16_t* out, size_t frames);
    int outputRate() const { return mixer_.outputRate(); }
    size_t playingVoices() const;

    // Messages for the user, each told once (a codec this player does not decode).
    std::vector<std::string> takeNotices();

private:
    struct Sound {
        DefineSoundTag tag;
        std::shared_ptr<const PcmBuffer> pcm;
        bool tried = false;
    };
    struct Instance {
        uint32_t timeline = 0; // soundKey
        int frame = -1;
        bool entered = false;
    };

    void startSound(uint32_t sound, const SoundInfo& info);
    std::shared_ptr<const PcmBuffer> decoded(uint32_t sound);
    void notice(const std::string& text);

    double frameRate_;
    bool playing_ = true;
    // All keyed by soundKey (classes by movie and name).
    std::map<uint32_t, Sound> sounds_;
    std::map<std::pair<uint16_t, std::string>, uint32_t> classes_;
    std::map<uint32_t, ButtonSoundTag> buttons_;
    std::map<uint32_t, std::shared_ptr<const StreamTrack>> tracks_;
    std::map<uint64_t, Instance> instances_;
    uint64_t cachedFrames_ = 0;
    uint64_t nextScriptVoice_ = 1;
    std::set<std::string> told_;
    std::vector<std::string> notices_;

    mutable std::mutex mutex_; // guards mixer_
    SoundMixer mixer_;
};

} // namespace spoolmar::sound
