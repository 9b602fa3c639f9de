#include "engine/sound/movie_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/sound_decoder.h"
#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

MovieSound::MovieSound(double frameRate, int outputRate)
    : frameRate_(frameRate > 0.01 ? frameRate : 12), mixer_(outputRate) {}

void MovieSound::addDefineSound(std::span<const uint8_t> body, uint16_t movie) {
    auto tag = readDefineSound(body);
    if (!tag)
        return;
    if (!isDecodable(tag->format.codec))
        notice("This movie's sound uses " + codecName(tag->format.codec) +
               ", which this player does not decode");
    sounds_[soundKey(movie, tag->soundId)] = Sound{*tag, nullptr, false};
}

void MovieSound::addButtonSound(std::span<const uint8_t> body, uint16_t movie) {
    auto tag = readButtonSound(body);
    if (tag)
        buttons_[soundKey(movie, tag->buttonId)] = *tag;
}

void MovieSound::addSoundClass(const std::string& className, uint16_t soundId, uint16_t movie) {
    classes_[{movie, className}] = soundKey(movie, soundId);
}

void MovieSound::addTimeline(uint16_t timelineId, const std::vector<std::vector<SoundTag>>& frameTags,
                             uint16_t movie, double frameRate) {
    std::string why;
    auto track = StreamTrack::build(frameTags, frameRate > 0.01 ? frameRate : frameRate_, &why);
    if (!why.empty())
        notice(why);
    if (track)
        tracks_[soundKey(movie, timelineId)] = std::move(track);
}

void MovieSound::removeMovie(uint16_t movie) {
    const uint32_t first = soundKey(movie, 0), last = soundKey(movie, 0xFFFF);
    auto ofMovie = [&](const auto& entry) { return movieOfKey(entry.first) == movie; };
    {
        std::lock_guard lock(mutex_);
        mixer_.stopEvents(first, last);
        for (const auto& [key, inst] : instances_)
            if (movieOfKey(inst.timeline) == movie)
                mixer_.stopStream(key);
    }
    std::erase_if(instances_, [&](const auto& entry) { return movieOfKey(entry.second.timeline) == movie; });
    for (auto it = sounds_.lower_bound(first); it != sounds_.end() && it->first <= last;) {
        if (it->second.pcm)
            cachedFrames_ -= std::min<uint64_t>(cachedFrames_, it->second.pcm->frames());
        it = sounds_.erase(it);
    }
    std::erase_if(buttons_, ofMovie);
    std::erase_if(tracks_, ofMovie);
    std::erase_if(classes_, [&](const auto& entry) { return entry.first.first == movie; });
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

std::shared_ptr<const PcmBuffer> MovieSound::decoded(uint32_t sound) {
    auto it = sounds_.find(sound);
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

void MovieSound::startSound(uint32_t sound, const SoundInfo& info) {
    if (info.syncStop) {
        std::lock_guard lock(mutex_);
        mixer_.stopEvent(sound);
        return;
    }
    auto pcm = decoded(sound); // decoded outside the lock: the audio thread goes on meanwhile
    if (!pcm)
        return;
    std::lock_guard lock(mutex_);
    mixer_.startEvent(sound, std::move(pcm), info);
}

void MovieSound::frameEntered(uint64_t instance, uint32_t timeline, int frame, std::span<const SoundTag> tags,
                              bool jumped) {
    Instance& inst = instances_[instance];
    const bool sameTimeline = inst.timeline == timeline && inst.frame >= 0;
    const int previous = sameTimeline ? inst.frame : -1;
    const uint16_t movie = movieOfKey(timeline);
    inst.timeline = timeline;
    inst.frame = frame;
    inst.entered = true;
    if (!playing_)
        return;
    for (const SoundTag& tag : tags) {
        if (tag.code == kTagStartSound) {
            if (auto t = readStartSound(tag.body))
                startSound(soundKey(movie, t->soundId), t->info);
        } else if (tag.code == kTagStartSound2) {
            if (auto t = readStartSound2(tag.body)) {
                auto it = classes_.find({movie, t->className});
                if (it != classes_.end())
                    startSound(it->second, t->info);
            }
        }
    }
    auto track = tracks_.find(timeline);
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

void MovieSound::buttonEvent(uint32_t button, ButtonSoundEvent event) {
    if (!playing_)
        return;
    auto it = buttons_.find(button);
    if (it == buttons_.end())
        return;
    const ButtonSoundSlot& slot = it->second.soundSlots[size_t(event)];
    if (slot.soundId != 0)
        startSound(soundKey(movieOfKey(button), slot.soundId), slot.info);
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
        auto track = tracks_.find(inst.timeline);
        if (track != tracks_.end() && inst.frame >= 0)
            mixer_.startStream(key, track->second, inst.frame);
    }
}

uint64_t MovieSound::startNamed(const std::string& name, double offsetSeconds, int loops, uint16_t movie) {
    auto it = classes_.find({movie, name});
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

// NetStreams' audio is named as sounds of a movie number no loaded movie takes.
constexpr uint16_t kStreamAudioMovie = 0xFFFF;

bool MovieSound::startStreamAudio(uint16_t stream, std::shared_ptr<const PcmBuffer> pcm,
                                  double offsetSeconds) {
    if (!pcm || !playing_)
        return false;
    SoundInfo info;
    if (offsetSeconds > 0) {
        info.hasInPoint = true;
        info.inPoint = uint32_t(std::min(offsetSeconds, double(kMaxSoundFrames) / 44100) * 44100);
    }
    std::lock_guard lock(mutex_);
    mixer_.stopEvent(soundKey(kStreamAudioMovie, stream));
    return mixer_.startEvent(soundKey(kStreamAudioMovie, stream), std::move(pcm), info);
}

std::optional<double> MovieSound::streamAudioSeconds(uint16_t stream) const {
    std::lock_guard lock(mutex_);
    return mixer_.eventSeconds(soundKey(kStreamAudioMovie, stream));
}

void MovieSound::stopStreamAudio(uint16_t stream) {
    std::lock_guard lock(mutex_);
    mixer_.stopEvent(soundKey(kStreamAudioMovie, stream));
}

std::vector<SoundMixer::VoiceEnd> MovieSound::takeEnded() {
    std::lock_guard lock(mutex_);
    return mixer_.takeEnded();
}

void MovieSound::stopNamed(const std::string& name, uint16_t movie) {
    auto it = classes_.find({movie, name});
    if (it == classes_.end())
        return;
    std::lock_guard lock(mutex_);
    mixer_.stopEvent(it->second);
}

void MovieSound::stopVoice(uint64_t voice) {
    std::lock_guard lock(mutex_);
    mixer_.stopVoice(voice);
}

void MovieSound::setVoiceLevels(uint64_t voice, double percent, double pan) {
    if (!std::isfinite(percent) || !std::isfinite(pan))
        return;
    std::lock_guard lock(mutex_);
    mixer_.setVoiceLevels(voice, int(std::lround(std::clamp(percent, 0.0, double(kMaxScriptVolume)))),
                          int(std::lround(std::clamp(pan, -100.0, 100.0))));
}

std::optional<std::pair<double, double>> MovieSound::voicePeaks(uint64_t voice) const {
    std::lock_guard lock(mutex_);
    return mixer_.voicePeaks(voice);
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
