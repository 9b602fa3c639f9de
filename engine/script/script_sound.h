// What scripts reach of the movie's sound: the StopSounds action, stopAllSounds() and the Sound object.
// The player that plays the movie's sound gives one to ScriptedMovie; without one, scripts are silent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/flv_file.h"
#include "engine/script/script_roles.h"

namespace spoolmar {
class Player;
}

namespace spoolmar::script {

class ScriptMachine;

// How one playing of a sound a script started ended.
struct SoundEnd {
    std::uint64_t voice = 0; // the number startSound gave
    bool completed = false;  // played to the end of its last loop; false: stopped
};

class ScriptSound {
public:
    virtual ~ScriptSound() = default;
    // The Player the scripts act on, whose loaded movies (loadMovie) have sounds of their own; given by
    // whoever connects the sound to the scripts. Null: only the first movie's sounds are reached.
    virtual void followPlayer(Player* player) { (void)player; }
    // Every sound stops (streams start again with the frames their timelines enter next).
    virtual void stopAllSounds() = 0;
    // The sound exported (or given a class) under `name` starts `offsetSeconds` into it, played `loops`
    // times. Returns the number of this playing of it, or 0 when the movie has no such sound or it
    // could not start. The name is looked up in the movie of `owner`, the clip a Sound object was made
    // for (a clip inside a loaded movie: that movie's); kNoClip, or a clip gone, the first movie's.
    virtual std::uint64_t startSound(const std::string& name, double offsetSeconds, int loops,
                                     ClipId owner) = 0;
    virtual void stopSound(const std::string& name, ClipId owner) = 0;
    // One playing startSound gave: stopped alone, its own volume (percent) and pan (-100..100), and
    // the peaks it reached lately (left, right; 0..1); nothing when it plays no more.
    virtual void stopVoice(std::uint64_t voice) { (void)voice; }
    virtual void setVoiceLevels(std::uint64_t voice, double percent, double pan) {
        (void)voice, (void)percent, (void)pan;
    }
    virtual std::optional<std::pair<double, double>> voicePeaks(std::uint64_t voice) const {
        (void)voice;
        return std::nullopt;
    }
    // The movie's volume (percent) and pan (-100 left .. 100 right).
    virtual void setVolume(double percent) = 0;
    virtual void setPan(double pan) = 0;
    virtual int volume() const = 0;
    virtual int pan() const = 0;
    // A NetStream's audio (the audio tags of its FLV file), heard from `offsetSeconds`; false when
    // it has none this player decodes, or it could not start. Playing again replaces what played.
    virtual bool playStreamAudio(std::uint64_t stream, std::span<const std::uint8_t> file,
                                 std::span<const FlvTag> tags, double offsetSeconds) {
        (void)stream, (void)file, (void)tags, (void)offsetSeconds;
        return false;
    }
    virtual void stopStreamAudio(std::uint64_t stream) { (void)stream; }
    // Where the stream's audio is heard now (seconds into the stream), when the audio's own clock
    // runs (an output device plays it); nothing otherwise, the movie's ticks moving the stream.
    virtual std::optional<double> streamAudioSeconds(std::uint64_t stream) {
        (void)stream;
        return std::nullopt;
    }
    // How the sounds startSound started have ended since the last call, in the order they ended.
    virtual std::vector<SoundEnd> takeEndedSounds() = 0;
};

// At the start of a tick: each Sound object whose sound played out since the last tick has its
// onSoundComplete called (sounds that were stopped call nothing).
void deliverSoundEnds(ScriptMachine& m);

} // namespace spoolmar::script
