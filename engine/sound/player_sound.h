// The sound of a movie as its Player plays it: reads the movie's sounds, button sounds and stream
// tracks into a MovieSound, then turns what each Player call reports (frames entered, with their sound
// tags; button state changes) into what the MovieSound plays.
//
//   PlayerSound sound(movie);
//   Player player(movie);
//   sound.onPlayerEvents(player.events()); // after every step, seek, goto or button change
//   sound.sound().mix(out, frames);        // on the audio thread
//
// The MovieSound refers into the movie's tag bytes; the movie is held here so it stays alive. Timelines
// of movies loaded into clips or levels (loadMovie) are not heard: their sound ids name another dictionary.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/model/movie.h"
#include "engine/player/player_event.h"
#include "engine/sound/movie_sound.h"

namespace spoolmar::sound {

class PlayerSound {
public:
    explicit PlayerSound(std::shared_ptr<const Movie> movie, int outputRate = 44100);

    MovieSound& sound() { return *sound_; }
    const MovieSound& sound() const { return *sound_; }
    bool hasSound() const { return sound_->hasSound(); }
    double movieFrameRate() const { return sound_->frameRate(); }

    // What a Player call did. A tick (one movie frame, scripts and all) may report in several batches;
    // endTick() closes it: streams of timelines that entered no frame in it stop.
    void addPlayerEvents(std::span<const PlayerEvent> events);
    void endTick();
    // Both, for a plain Player whose step() is the whole tick.
    void onPlayerEvents(std::span<const PlayerEvent> events) {
        addPlayerEvents(events);
        endTick();
    }

    // The frame the main timeline's stream says should show now, while it plays.
    std::optional<int> streamFrame() const;
    // The same to a fraction of a frame, counted from the stream's start frame without wrapping.
    std::optional<double> streamPosition() const;

private:
    std::shared_ptr<const Movie> movie_;
    std::unique_ptr<MovieSound> sound_;
    std::optional<uint64_t> rootInstance_;
    std::vector<SoundTag> scratch_;
};

} // namespace spoolmar::sound
