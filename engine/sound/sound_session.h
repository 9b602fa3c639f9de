// The sound of a movie playing in the control: a MovieSound that follows the control's session through
// the events of the session's own Player (frames entered by playing, seeking and scripts; button
// changes under the mouse), what the movie's scripts reach of its sound, and the SDL output it plays
// through. The control tells it the play state and asks it how many frames are due by the sound.
// The session owns it: MovieSession::Options::sound asks for it, the session connects it before the
// first frame's scripts run (they may start sounds) and lets it go before the player it follows.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/model/movie.h"
#include "engine/player/player_event.h"
#include "engine/script/script_sound.h"
#include "engine/sound/audio_output.h"
#include "engine/sound/player_sound.h"

namespace spoolmar::sound {

class SoundSession : public script::ScriptSound {
public:
    // The movie's sound, its event sounds decoded; null when it has none and runs no scripts (only
    // scripts load other movies, whose sounds are heard through it too). Meant for the loading thread.
    static std::unique_ptr<SoundSession> forMovie(std::shared_ptr<const Movie> movie);
    explicit SoundSession(std::shared_ptr<const Movie> movie);
    ~SoundSession() override;

    bool hasSound() const { return sound_.hasSound(); }

    // Opens the audio device; false when there is none (the movie then plays on silently and the
    // control keeps its own clock). A movie with no sound of its own opens it once a movie it loads
    // brings some (false until then). Closed by closeOutput() or with the session.
    bool openOutput();
    void closeOutput();
    bool outputOpen() const { return output_.isOpen(); }
    const std::string& outputError() const { return output_.error(); }
    void setMuted(bool muted) { output_.setMuted(muted); }
    bool muted() const { return output_.muted(); }

    // From the control: the play state (stopped, every sound stops; playing again, the streams start
    // again where their timelines stand).
    void setPlaying(bool playing);
    // What a call of the session's Player did; `tickEnds` closes a played frame or a seek (the streams
    // of timelines that entered no frame in it stop: a script's stop, a clip taken off the stage).
    void playerEvents(const std::vector<PlayerEvent>& events, bool tickEnds);

    // How many frames the movie must move on now to stay with the main timeline's stream sound, from
    // the frame it shows; nothing when no stream is heard (no device, stopped, no stream there).
    std::optional<int> framesDue(int currentFrame, int totalFrames) const;

    // What the movie's scripts ask (StopSounds, stopAllSounds, the Sound object).
    void stopAllSounds() override { sound_.sound().stopAll(); }
    void followPlayer(Player* player) override { sound_.setPlayer(player); }
    std::uint64_t startSound(const std::string& name, double offsetSeconds, int loops,
                             script::ClipId owner) override {
        return sound_.sound().startNamed(name, offsetSeconds, loops, movieOf(owner));
    }
    void stopSound(const std::string& name, script::ClipId owner) override {
        sound_.sound().stopNamed(name, movieOf(owner));
    }
    void stopVoice(std::uint64_t voice) override { sound_.sound().stopVoice(voice); }
    void setVoiceLevels(std::uint64_t voice, double percent, double pan) override {
        sound_.sound().setVoiceLevels(voice, percent, pan);
    }
    std::optional<std::pair<double, double>> voicePeaks(std::uint64_t voice) const override {
        return sound_.sound().voicePeaks(voice);
    }
    void setVolume(double percent) override { sound_.sound().setVolume(percent); }
    void setPan(double pan) override { sound_.sound().setPan(pan); }
    int volume() const override { return sound_.sound().volume(); }
    int pan() const override { return sound_.sound().pan(); }
    std::vector<script::SoundEnd> takeEndedSounds() override;
    bool playStreamAudio(std::uint64_t stream, std::span<const std::uint8_t> file,
                         std::span<const FlvTag> tags, double offsetSeconds) override;
    std::optional<double> streamAudioSeconds(std::uint64_t stream) override {
        if (!output_.isOpen())
            return std::nullopt;
        return sound_.sound().streamAudioSeconds(uint16_t(stream));
    }
    void stopStreamAudio(std::uint64_t stream) override { sound_.sound().stopStreamAudio(uint16_t(stream)); }

    // The movie is about to play `ticks` frames. Without an output device (spoolmar-render, tests, a
    // machine with no sound) the mix moves on by that much movie time here, at the frame rate, so
    // sounds end, and scripts hear of it, as they would through a device; with one it does nothing.
    void passTicks(int ticks);

    std::vector<std::string> takeNotices() { return sound_.sound().takeNotices(); }
    MovieSound& movieSound() { return sound_.sound(); }
    const PlayerSound& playerSound() const { return sound_; }
    PlayerSound& playerSound() { return sound_; }

private:
    uint16_t movieOf(script::ClipId owner) {
        return sound_.movieNumberOfInstance(owner <= UINT32_MAX ? InstanceId(owner) : 0);
    }

    std::shared_ptr<const Movie> movie_;
    bool outputWanted_ = false; // openOutput() waits for a loaded movie's sound
    PlayerSound sound_;
    AudioOutput output_;
    bool playing_ = true;
    int64_t silentTicks_ = 0;   // ticks passTicks has mixed since the movie started
    uint64_t silentFrames_ = 0; // output frames mixed for them
    std::vector<int16_t> silentMix_;
    // Each NetStream's audio decoded, by its number, with the file it came from.
    struct StreamAudio {
        const std::uint8_t* file = nullptr;
        std::shared_ptr<const PcmBuffer> pcm;
    };
    std::map<std::uint64_t, StreamAudio> streamAudio_;
};

} // namespace spoolmar::sound
