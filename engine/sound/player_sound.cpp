#include "engine/sound/player_sound.h"

#include <algorithm>

namespace spoolmar::sound {

namespace {

std::vector<std::vector<SoundTag>> soundTagsOf(const Timeline& timeline) {
    std::vector<std::vector<SoundTag>> frames(timeline.frames.size());
    bool any = false;
    for (size_t f = 0; f < timeline.frames.size(); ++f) {
        for (const RawTag& tag : timeline.frames[f].sounds) {
            frames[f].push_back({tag.code, tag.body});
            any = true;
        }
    }
    if (!any)
        frames.clear();
    return frames;
}

// Which sound slots of a button a state change plays, in order. A press with no move before it goes
// from up to down at once: it passes over, so the over sound plays, then the down sound.
std::vector<ButtonSoundEvent> buttonSoundEvents(ButtonState from, ButtonState to) {
    if (from == ButtonState::Over && to == ButtonState::Up)
        return {ButtonSoundEvent::OverUpToIdle};
    if (from == ButtonState::Up && to == ButtonState::Over)
        return {ButtonSoundEvent::IdleToOverUp};
    if (from == ButtonState::Up && to == ButtonState::Down)
        return {ButtonSoundEvent::IdleToOverUp, ButtonSoundEvent::OverUpToOverDown};
    if (from == ButtonState::Over && to == ButtonState::Down)
        return {ButtonSoundEvent::OverUpToOverDown};
    if (from == ButtonState::Down && to == ButtonState::Over)
        return {ButtonSoundEvent::OverDownToOverUp};
    if (from == ButtonState::Down && to == ButtonState::Up)
        return {ButtonSoundEvent::OverUpToIdle};
    return {};
}

} // namespace

PlayerSound::PlayerSound(std::shared_ptr<const Movie> movie, int outputRate)
    : movie_(std::move(movie)), sound_(std::make_unique<MovieSound>(movie_->header.frameRate, outputRate)) {
    addMovie(*movie_, 0);
}

void PlayerSound::addMovie(const Movie& movie, uint16_t number) {
    for (const auto& [id, character] : movie.characters()) {
        if (const auto* s = as<SoundCharacter>(character.get())) {
            sound_->addDefineSound(s->tag.body, number);
        } else if (const auto* b = as<ButtonCharacter>(character.get())) {
            if (b->sounds)
                sound_->addButtonSound(b->sounds->body, number);
        } else if (const auto* sprite = as<SpriteCharacter>(character.get())) {
            auto tags = soundTagsOf(sprite->timeline);
            if (!tags.empty())
                sound_->addTimeline(id, tags, number, movie.header.frameRate);
        }
    }
    // StartSound2 names a sound by its class (SymbolClass), or the name it is exported under.
    for (const auto* names : {&movie.exports, &movie.symbolClasses})
        for (const ExportedAsset& e : *names)
            if (movie.get<SoundCharacter>(e.id))
                sound_->addSoundClass(e.name, e.id, number);
    auto rootTags = soundTagsOf(movie.root);
    if (!rootTags.empty())
        sound_->addTimeline(kMainTimeline, rootTags, number, movie.header.frameRate);
}

std::optional<uint16_t> PlayerSound::movieNumber(const Movie* movie) {
    if (!movie || movie == movie_.get())
        return uint16_t(0);
    for (const Loaded& l : loaded_)
        if (l.movie.get() == movie)
            return l.number;
    if (!player_)
        return std::nullopt;
    for (const std::shared_ptr<const Movie>& held : player_->loadedMovies()) {
        if (held.get() != movie)
            continue;
        // Those the Player let go make room first, so no more are heard than it holds.
        releaseLetGo();
        uint16_t number = 1;
        while (
            std::any_of(loaded_.begin(), loaded_.end(), [&](const Loaded& l) { return l.number == number; }))
            ++number;
        addMovie(*held, number);
        loaded_.push_back({held, number});
        return number;
    }
    return std::nullopt;
}

uint16_t PlayerSound::movieNumberOfInstance(InstanceId instance) {
    const Instance* i = player_ && instance != 0 ? player_->find(instance) : nullptr;
    if (!i)
        return 0;
    return movieNumber(i->contentMovie() ? i->contentMovie() : i->characterMovie()).value_or(0);
}

void PlayerSound::releaseLetGo() {
    if (!player_)
        return;
    const auto& held = player_->loadedMovies();
    std::erase_if(loaded_, [&](const Loaded& l) {
        if (std::find(held.begin(), held.end(), l.movie) != held.end())
            return false;
        sound_->removeMovie(l.number); // its voices stop before its bytes may go
        return true;
    });
}

void PlayerSound::addPlayerEvents(std::span<const PlayerEvent> events) {
    for (const PlayerEvent& e : events) {
        if (e.type == PlayerEvent::Type::FrameEntered) {
            if (!e.instance || !e.frameData)
                continue; // removed later in the same call
            const Instance& clip = *e.instance;
            const Movie* shown = clip.contentMovie() ? clip.contentMovie() : movie_.get();
            const bool levelZero = player_ ? &clip == &player_->root() : clip.parent == nullptr;
            const bool mainTimeline = clip.timeline && clip.timeline->timeline == &shown->root;
            if (levelZero) {
                // The first movie's main timeline there is the clock; a movie loaded over it is not.
                if (shown == movie_.get())
                    rootInstance_ = e.id;
                else
                    rootInstance_.reset();
            }
            const auto number = movieNumber(shown);
            if (!number)
                continue; // a movie the Player does not hold: its ids name nothing here
            scratch_.clear();
            for (const RawTag& tag : e.frameData->sounds)
                scratch_.push_back({tag.code, tag.body});
            const uint16_t timeline = mainTimeline ? kMainTimeline : clip.characterId;
            sound_->frameEntered(e.id, soundKey(*number, timeline), e.frame, scratch_, e.seek);
        } else if (e.type == PlayerEvent::Type::ButtonStateChanged && e.instance) {
            const auto number = movieNumber(e.instance->characterMovie());
            if (!number)
                continue;
            for (ButtonSoundEvent which : buttonSoundEvents(e.from, e.to))
                sound_->buttonEvent(soundKey(*number, e.instance->characterId), which);
        }
    }
}

void PlayerSound::endTick() {
    releaseLetGo();
    sound_->endStep();
}

std::optional<double> PlayerSound::streamPosition() const {
    if (!rootInstance_)
        return std::nullopt;
    return sound_->streamPosition(*rootInstance_);
}

std::optional<int> PlayerSound::streamFrame() const {
    if (!rootInstance_)
        return std::nullopt;
    return sound_->streamFrame(*rootInstance_);
}

} // namespace spoolmar::sound
