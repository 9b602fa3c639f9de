// The sound of a movie as its Player plays it: reads the movie's sounds, button sounds and stream
// tracks into a MovieSound, then turns what each Player call reports (frames entered, with their sound
// tags; button state changes) into what the MovieSound plays.
//
//   PlayerSound sound(movie);
//   Player player(movie);
//   sound.onPlayerEvents(player.events()); // after every step, seek, goto or button change
//   sound.sound().mix(out, frames);        // on the audio thread
//
// The MovieSound refers into the movie's tag bytes; the movie is held here so it stays alive.
//
// Movies loaded into clips or levels (loadMovie) are heard too once it follows the Player (setPlayer):
// the first time an instance of a movie the Player holds shows up, that movie's sounds, button sounds and
// stream tracks are added to the MovieSound under a number of its own (the first movie is 0), and the
// movie is held here as long as the Player holds it. When the Player lets it go, its sounds stop. Only
// the stream of the first movie's main timeline on level 0 is the movie's clock (streamFrame()).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/model/movie.h"
#include "engine/player/player.h"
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

    // The Player whose events come here, for the movies it loads (null: only the first movie is heard).
    // It must outlive its use here.
    void setPlayer(Player* player) { player_ = player; }
    // The number a movie's sounds go under in the MovieSound: 0 for the first movie, its own for a movie
    // the Player holds (added now when new); nothing for any other.
    std::optional<uint16_t> movieNumber(const Movie* movie);
    // The same for the movie a timeline instance of the Player shows (a clip that loaded one, or any
    // instance inside it); 0 when there is no such instance.
    uint16_t movieNumberOfInstance(InstanceId instance);
    // Loaded movies heard now.
    size_t loadedMoviesHeard() const { return loaded_.size(); }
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
    struct Loaded {
        std::shared_ptr<const Movie> movie;
        uint16_t number = 0;
    };
    void addMovie(const Movie& movie, uint16_t number);
    // Lets go of the loaded movies the Player no longer holds.
    void releaseLetGo();

    std::shared_ptr<const Movie> movie_;
    Player* player_ = nullptr;
    std::vector<Loaded> loaded_;
    std::unique_ptr<MovieSound> sound_;
    std::optional<uint64_t> rootInstance_;
    std::vector<SoundTag> scratch_;
};

} // namespace spoolmar::sound
