#include "engine/sound/player_sound.h"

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
    for (const auto& [id, character] : movie_->characters()) {
        if (const auto* s = as<SoundCharacter>(character.get())) {
            sound_->addDefineSound(s->tag.body);
        } else if (const auto* b = as<ButtonCharacter>(character.get())) {
            if (b->sounds)
                sound_->addButtonSound(b->sounds->body);
        } else if (const auto* sprite = as<SpriteCharacter>(character.get())) {
            auto tags = soundTagsOf(sprite->timeline);
            if (!tags.empty())
                sound_->addTimeline(id, tags);
        }
    }
    // StartSound2 names a sound by its class (SymbolClass), or the name it is exported under.
    for (const auto* names : {&movie_->exports, &movie_->symbolClasses})
        for (const ExportedAsset& e : *names)
            if (movie_->get<SoundCharacter>(e.id))
                sound_->addSoundClass(e.name, e.id);
    auto rootTags = soundTagsOf(movie_->root);
    if (!rootTags.empty())
        sound_->addTimeline(kMainTimeline, rootTags);
}

void PlayerSound::addPlayerEvents(std::span<const PlayerEvent> events) {
    for (const PlayerEvent& e : events) {
        if (e.type == PlayerEvent::Type::FrameEntered) {
            if (!e.instance || !e.frameData)
                continue; // removed later in the same call
            if (e.instance->contentMovie() && e.instance->contentMovie() != movie_.get())
                continue; // a loaded movie's timeline: its sound ids are not this movie's
            const bool isRoot = e.instance->parent == nullptr;
            if (isRoot)
                rootInstance_ = e.id;
            scratch_.clear();
            for (const RawTag& tag : e.frameData->sounds)
                scratch_.push_back({tag.code, tag.body});
            sound_->frameEntered(e.id, isRoot ? kMainTimeline : e.instance->characterId, e.frame, scratch_,
                                 e.seek);
        } else if (e.type == PlayerEvent::Type::ButtonStateChanged && e.instance &&
                   e.instance->characterMovie() == movie_.get()) {
            for (ButtonSoundEvent which : buttonSoundEvents(e.from, e.to))
                sound_->buttonEvent(e.instance->characterId, which);
        }
    }
}

void PlayerSound::endTick() {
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
