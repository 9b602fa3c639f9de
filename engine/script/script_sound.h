// What scripts reach of the movie's sound: the StopSounds action, stopAllSounds() and the Sound object.
// The host that plays the movie's sound gives one to MovieScripts; without one, scripts are silent.
#pragma once

#include <string>

namespace spoolmar::script {

class ScriptSound {
public:
    virtual ~ScriptSound() = default;
    // Every sound stops (streams start again with the frames their timelines enter next).
    virtual void stopAllSounds() = 0;
    // The sound exported (or given a class) under `name` starts `offsetSeconds` into it, played `loops`
    // times; false when the movie has no such sound.
    virtual bool startSound(const std::string& name, double offsetSeconds, int loops) = 0;
    virtual void stopSound(const std::string& name) = 0;
    // The movie's volume (percent) and pan (-100 left .. 100 right).
    virtual void setVolume(double percent) = 0;
    virtual void setPan(double pan) = 0;
    virtual int volume() const = 0;
    virtual int pan() const = 0;
};

} // namespace spoolmar::script
