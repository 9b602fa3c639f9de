#include "engine/sound/movie_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/sound_decoder.h"
#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

MovieSound::MovieSound(double frameRate, int outputRate)
    : frameRate_(frameRate > 0.01 ? frameRate : 12), mixer_(outputRate) {}

void MovieSound::addDefineSound(std::span<const uint8_t> body) {
    auto tag = readDefineSound(body);
    if (!tag)
        return;
    if (!isDecodable(tag->format.codec))
        notice("This movie's sound uses " + codecName(tag->format.codec) +
               ", which this player does not decode");
    sounds_[tag->soundId] = Sound{*tag, nullptr, false};
}

void MovieSound::addButtonSound(std::span<const uint8_t> body) {
    auto tag = readButtonSound(body);
    if (tag)
        buttons_[tag->buttonId] = *tag;
}

void MovieSound::addSoundClass(const std::string& className, uint16_t soundId) {
    classes_[className] = soundId;
}

void MovieSound::addTimeline(uint16_t timelineId, const std::vector<std::vector<SoundTag>>& frameTags) {
    std::string why;
    auto track = StreamTrack::build(frameTags, frameRate_, &why);
    if (!why.empty())
        notice(why);
    if (track)
        tracks_[timelineId] = std::move(track);
}

bool MovieSound::hasSound() const {
    return !sounds_.empty() || !tracks_.empty() || !buttons_.empty();
}

void MovieSound::decodeAll() {
    for (auto& [id, sound] : sounds_)
        decoded(id);
}

void MovieSound::notice(const std::string& text) {
    if (told_.insert(text).second)
        notices_.push_back(text);
}

std::vector<std::string> MovieSound::takeNotices() {
    return std::exchange(notices_, {});
}

std::shared_ptr<const PcmBuffer> MovieSound::decoded(uint16_t soundId) {
    auto it = sounds_.find(soundId);
    if (it == sounds_.end())
        return nullptr;
    Sound& s = it->second;
    if (!s.tried) {
        s.tried = true;
        if (!isDecodable(s.tag.format.codec))
            return nullptr;
        const uint64_t room =
            cachedFrames_ < kMaxCachedSoundFrames ? kMaxCachedSoundFrames - cachedFrames_ : 0;
        auto pcm = decodeSound(s.tag, size_t(std::min<uint64_t>(room, kMaxSoundFrames)));
        if (pcm && pcm->frames() > 0) {
            cachedFrames_ += pcm->frames();
            s.pcm = std::make_shared<const PcmBuffer>(std::move(*pcm));
        }
    }
    return s.pcm;
}

void MovieSound::startSound(uint16_t soundId, const SoundInfo& info) {
    if (info.syncStop) {
        std::lock_guard lock(mutex_);
        mixer_.stopEvent(soundId);
        return;
    }
    auto pcm = decoded(soundId); // decoded outside the lock: the audio thread goes on meanwhile
    if (!pcm)
        return;
    std::lock_guard lock(mutex_);
    mixer_.startEvent(soundId, std::move(pcm), info);
}

void MovieSound::frameEntered(uint64_t instance, uint16_t timelineId, int frame,
                              std::span<const SoundTag> tags, bool jumped) {
    Instance& inst = instances_[instance];
    const bool sameTimeline = inst.timelineId == timelineId && inst.frame >= 0;
    const int previous = sameTimeline ? inst.frame : -1;
    inst.timelineId = timelineId;
    inst.frame = frame;
    inst.entered = true;
    if (!playing_)
        return;
    for (const SoundTag& tag : tags) {
        if (tag.code == kTagStartSound) {
            if (auto t = readStartSound(tag.body))
                startSound(t->soundId, t->info);
        } else if (tag.code == kTagStartSound2) {
            if (auto t = readStartSound2(tag.body)) {
                auto it = classes_.find(t->className);
                if (it != classes_.end())
                    startSound(it->second, t->info);
            }
        }
    }
    auto track = tracks_.find(timelineId);
    if (track == tracks_.end())
        return;
    const int count = int(track->second->frameCount());
    const bool follows = !jumped && previous >= 0 && count > 0 && (previous + 1) % count == frame;
    std::lock_guard lock(mutex_);
    if (!follows || !mixer_.stream(instance))
        mixer_.startStream(instance, track->second, frame);
}

void MovieSound::endStep() {
    std::lock_guard lock(mutex_);
    for (auto it = instances_.begin(); it != instances_.end();) {
        if (!it->second.entered) {
            mixer_.stopStream(it->first);
            it = instances_.erase(it);
        } else {
            it->second.entered = false;
            ++it;
        }
    }
}

void MovieSound::buttonEvent(uint16_t buttonId, ButtonSoundEvent event) {
    if (!playing_)
        return;
    auto it = buttons_.find(buttonId);
    if (it == buttons_.end())
        return;
    const ButtonSoundSlot& slot = it->second.soundSlots[size_t(event)];
    if (slot.soundId != 0)
        startSound(slot.soundId, slot.info);
}

void MovieSound::setPlaying(bool playing) {
    if (playing == playing_)
        return; // what the first frame's scripts started as the movie loaded plays on
    playing_ = playing;
    std::lock_guard lock(mutex_);
    mixer_.stopAll();
    if (!playing)
        return;
    for (const auto& [key, inst] : instances_) {
        auto track = tracks_.find(inst.timelineId);
        if (track != tracks_.end() && inst.frame >= 0)
            mixer_.startStream(key, track->second, inst.frame);
    }
}

uint64_t MovieSound::startNamed(const std::string& name, double offsetSeconds, int loops) {
    auto it = classes_.find(name);
    if (it == classes_.end() || !playing_)
        return 0;
    SoundInfo info;
    info.loopCount = uint16_t(std::clamp(loops, 1, int(kMaxScriptLoops)));
    if (offsetSeconds > 0) { // NaN and negatives start at the beginning
        info.hasInPoint = true;
        info.inPoint = uint32_t(std::min(offsetSeconds, double(kMaxSoundFrames) / 44100) * 44100);
    }
    auto pcm = decoded(it->second);
    if (!pcm)
        return 0;
    std::lock_guard lock(mutex_);
    const uint64_t voice = nextScriptVoice_;
    if (!mixer_.startEvent(it->second, std::move(pcm), info, voice))
        return 0;
    ++nextScriptVoice_;
    return voice;
}

std::vector<SoundMixer::VoiceEnd> MovieSound::takeEnded() {
    std::lock_guard lock(mutex_);
    return mixer_.takeEnded();
}

void MovieSound::stopNamed(const std::string& name) {
    auto it = classes_.find(name);
    if (it == classes_.end())
        return;
    std::lock_guard lock(mutex_);
    mixer_.stopEvent(it->second);
}

void MovieSound::setVolume(double percent) {
    if (!std::isfinite(percent))
        return;
    std::lock_guard lock(mutex_);
    mixer_.setVolume(int(std::clamp(percent, 0.0, double(kMaxScriptVolume))));
}

void MovieSound::setPan(double pan) {
    if (!std::isfinite(pan))
        return;
    std::lock_guard lock(mutex_);
    mixer_.setPan(int(std::clamp(pan, -100.0, 100.0)));
}

int MovieSound::volume() const {
    std::lock_guard lock(mutex_);
    return mixer_.volume();
}

int MovieSound::pan() const {
    std::lock_guard lock(mutex_);
    return mixer_.pan();
}

void MovieSound::stopAll() {
    std::lock_guard lock(mutex_);
    mixer_.stopAll();
}

void MovieSound::stopStreams() {
    std::lock_guard lock(mutex_);
    mixer_.stopStreams();
}

std::optional<int> MovieSound::streamFrame(uint64_t instance) const {
    std::lock_guard lock(mutex_);
    const StreamVoice* v = mixer_.stream(instance);
    if (!v)
        return std::nullopt;
    return v->currentFrame();
}

std::optional<int64_t> MovieSound::streamFramesElapsed(uint64_t instance) const {
    std::lock_guard lock(mutex_);
    const StreamVoice* v = mixer_.stream(instance);
    if (!v)
        return std::nullopt;
    return v->framesElapsed();
}

std::optional<int> MovieSound::streamStartFrame(uint64_t instance) const {
    std::lock_guard lock(mutex_);
    const StreamVoice* v = mixer_.stream(instance);
    if (!v)
        return std::nullopt;
    return v->startFrame();
}

std::optional<double> MovieSound::streamPosition(uint64_t instance) const {
    std::lock_guard lock(mutex_);
    const StreamVoice* v = mixer_.stream(instance);
    if (!v)
        return std::nullopt;
    return v->startFrame() + v->exactFramesElapsed();
}

void MovieSound::mix(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    mixer_.mix(out, frames);
}

size_t MovieSound::playingVoices() const {
    std::lock_guard lock(mutex_);
    return mixer_.eventVoices() + mixer_.streamVoices();
}

} // namespace spoolmar::sound
