// The sound of a movie playing in the control: a MovieSound fed by a Player of its own that follows
// the frames the control's session shows, and the SDL output it plays through. The control tells it
// what it did (play, stop, frames advanced, seeks) and asks it how many frames are due by the sound.
//
// It keeps its own Player (without scripts) in step with the session: when the session's main
// timeline goes somewhere else than the next frame (a script's goto) it seeks there, and when it
// stands still while playing (a script's stop) its own main timeline stops (and its stream), while its
// sprites play on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/movie.h"
#include "engine/player/player.h"
#include "engine/sound/audio_output.h"
#include "engine/sound/player_sound.h"

namespace spoolmar::sound {

class SoundSession {
public:
    // The movie file's sound, its event sounds decoded, or null when it has none or cannot be read (the
    // control's session says why). Meant for the loading thread.
    static std::unique_ptr<SoundSession> open(const std::string& path);
    explicit SoundSession(std::shared_ptr<const Movie> movie);
    ~SoundSession();

    bool hasSound() const { return sound_.hasSound(); }

    // Opens the audio device; false when there is none (the movie then plays on silently and the
    // control keeps its own clock). Closed by closeOutput() or with the session.
    bool openOutput();
    void closeOutput();
    bool outputOpen() const { return output_.isOpen(); }
    const std::string& outputError() const { return output_.error(); }

    // From the control: play state, frames played on (the main timeline went from `from` to `to`),
    // and seeks.
    void setPlaying(bool playing);
    void advanced(int frames, int from, int to);
    void seeked(int frame);

    // How many frames the movie must move on now to stay with the main timeline's stream sound, from
    // the frame it shows; nothing when no stream is heard (no device, stopped, no stream there).
    std::optional<int> framesDue(int currentFrame, int totalFrames) const;

    std::vector<std::string> takeNotices() { return sound_.sound().takeNotices(); }
    MovieSound& movieSound() { return sound_.sound(); }
    const PlayerSound& playerSound() const { return sound_; }

private:
    std::shared_ptr<const Movie> movie_;
    PlayerSound sound_;
    Player player_;
    AudioOutput output_;
    bool playing_ = true;
};

} // namespace spoolmar::sound
