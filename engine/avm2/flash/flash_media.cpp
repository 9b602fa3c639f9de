// flash.media: a Sound is a linked DefineSound (its class given by SymbolClass) or a local MP3 file it
// loaded; play() starts it in the movie's mixer and gives a SoundChannel, whose position follows the
// movie's clock and which hears Event.SOUND_COMPLETE when the sound played out. A channel's
// SoundTransform and stop() are that playing's alone; SoundMixer's transform sets the movie's volume
// and pan over every sound.
#include "engine/avm2/flash/flash_media.h"

#include <algorithm>
#include <cmath>

#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_net.h"
#include "engine/avm2/frame.h"
#include "engine/io/flv_file.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

// A Sound's slots.
enum SoundSlot : uint32_t { kSndName, kSndLength, kSndFile, kSndUrl, kSndMovie, kSndSlots };
// A SoundChannel's.
enum ChannelSlot : uint32_t {
    kChSound,
    kChKept,
    kChStartTick,
    kChStartMs,
    kChEndMs,
    kChStopped,
    kChPosition,
    kChTransform,
    kChVoice, // the mixer's number for this playing (0: none)
    kChSlots
};
// A SoundTransform's.
enum TransformSlot : uint32_t { kTrVolume, kTrPan, kTrSlots };

// The numbers loaded sounds play under as streams: past any NetStream's.
constexpr uint64_t kLoadedSoundStreams = uint64_t(1) << 40;

double frameMs(As3Movie& mv) {
    const double rate = mv.player().movie().header.frameRate;
    return 1000.0 / (rate > 0.01 ? rate : 12);
}

// --- Sound ---

Value soundConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kSndSlots))
        return self;
    auto& s = self.o->slots_;
    s[kSndName] = s[kSndUrl] = Value::null();
    s[kSndLength] = Value::number(0);
    s[kSndFile] = Value::integer(0);
    // A class SymbolClass links to a DefineSound plays that sound: the movie's own, or a loaded
    // movie's (heard as that movie's, through a clip showing it).
    As3Movie& mv = As3Movie::of(m);
    s[kSndMovie] = Value::integer(-1);
    std::vector<const Movie*> movies{&mv.player().movie()};
    for (const auto& loaded : mv.loadedMovies())
        movies.push_back(loaded.get());
    for (size_t k = 0; k < movies.size(); ++k) {
        const Movie& movie = *movies[k];
        for (const ExportedAsset& e : movie.symbolClasses) {
            const auto* sound = movie.get<SoundCharacter>(e.id);
            if (!sound)
                continue;
            Value cls = mv.findClass(e.name);
            for (ClassObject* c = self.o->class_; c; c = c->base_)
                if (cls.isObject() && c == cls.o) {
                    s[kSndName] = m.str(e.name);
                    s[kSndLength] = Value::number(defineSoundMilliseconds(sound->tag.body));
                    s[kSndMovie] = Value::integer(int32_t(k) - 1);
                    return self;
                }
        }
    }
    if (!arg(args, 0).isNullish())
        m.callProperty(self, m.publicName(m.intern("load")), args.subspan(0, 1));
    return self;
}

// load(URLRequest): a local MP3 file; COMPLETE (or IO_ERROR) on the next tick.
Value soundLoad(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kSndSlots))
        return Value();
    As3Movie& mv = As3Movie::of(m);
    const std::string url = requestUrl(m, arg(args, 0));
    self.o->slots_[kSndUrl] = m.str(url);
    auto bytes = mv.services().readLocal("Sound.load", url);
    if (!bytes) {
        mv.notice(bytes.error());
        sendLater(m, self, ioErrorEvent(m, bytes.error()));
        return Value();
    }
    const double ms = mp3Milliseconds(*bytes);
    // Kept as one audio block of an FLV stream, as the mixer plays those: a format byte (MP3), the file.
    bytes->insert(bytes->begin(), uint8_t(0x2F));
    const uint32_t file = ms > 0 ? mv.services().keepFile(std::move(*bytes)) : 0;
    if (!file || ms <= 0) {
        sendLater(m, self, ioErrorEvent(m, "Error #2032: Stream Error. URL: " + url));
        return Value();
    }
    self.o->slots_[kSndFile] = Value::integer(int32_t(file));
    self.o->slots_[kSndLength] = Value::number(ms);
    sendLater(m, self, m.construct(Value::object(mv.classes().event), std::vector<Value>{m.str("complete")}));
    return Value();
}

Value soundLength(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kSndSlots) ? self.o->slots_[kSndLength] : Value::number(0);
}
Value soundUrl(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kSndSlots) ? self.o->slots_[kSndUrl] : Value::null();
}
Value soundBytes(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSndSlots))
        return Value::integer(0);
    const auto* f = As3Movie::of(m).services().file(uint32_t(m.toInt32(self.o->slots_[kSndFile])));
    return Value::uinteger(f && !f->empty() ? uint32_t(f->size() - 1) : 0);
}

// The clip whose movie a linked sound is of: kNoClip for the movie's own.
script::ClipId ownerOf(Machine& m, Value sound) {
    As3Movie& mv = As3Movie::of(m);
    const int32_t k = m.toInt32(sound.o->slots_[kSndMovie]);
    if (k < 0 || size_t(k) >= mv.loadedMovies().size())
        return script::kNoClip;
    return mv.clipShowing(mv.loadedMovies()[size_t(k)].get());
}

uint64_t voiceOf(Machine& m, Value channel) {
    const double v = m.toNumber(channel.o->slots_[kChVoice]);
    return v > 0 && std::isfinite(v) ? uint64_t(v) : 0;
}

// The channel's SoundTransform sets the volume and pan of its playing alone.
void applyLevels(Machine& m, Value channel) {
    Value t = channel.o->slots_[kChTransform];
    script::ScriptSound* out = As3Movie::of(m).services().sound();
    const uint64_t voice = voiceOf(m, channel);
    if (!out || !voice || !hasSlots(t, kTrSlots))
        return;
    const double volume = m.toNumber(t.o->slots_[kTrVolume]), pan = m.toNumber(t.o->slots_[kTrPan]);
    if (std::isfinite(volume) && std::isfinite(pan))
        out->setVoiceLevels(voice, std::clamp(volume, 0.0, 10.0) * 100, std::clamp(pan, -1.0, 1.0) * 100);
}

// play(startTime = 0 ms, loops = 0, sndTransform = null): a SoundChannel.
Value soundPlay(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kSndSlots))
        return Value::null();
    As3Movie& mv = As3Movie::of(m);
    As3Services& services = mv.services();
    const double startMs = std::max(0.0, numberArg(m, args, 0));
    const double loops = numberArg(m, args, 1);
    // Loops beyond one play the sound again from the start time; none or one plays it once.
    const int count = std::isfinite(loops) && loops >= 1 ? int(std::min(loops, 1e6)) : 1;
    const double length = m.toNumber(self.o->slots_[kSndLength]);
    const double startS = std::isfinite(startMs) ? startMs / 1000 : 0;
    uint64_t voice = 0;
    if (script::ScriptSound* out = services.sound()) {
        if (self.o->slots_[kSndName].isString()) {
            voice = out->startSound(m.toUtf8(self.o->slots_[kSndName]), startS, count, ownerOf(m, self));
            if (m.topFrame_ && m.topFrame_->method)
                mv.noteVoice(voice, m.topFrame_->method->abc_);
        } else if (const int32_t file = m.toInt32(self.o->slots_[kSndFile]); file > 0) {
            const std::vector<uint8_t>& block = *services.file(uint32_t(file));
            FlvTag tag;
            tag.type = FlvTagType::Audio;
            tag.size = block.size();
            out->playStreamAudio(kLoadedSoundStreams + uint64_t(file), block,
                                 std::span<const FlvTag>(&tag, 1), startS);
        }
    }
    Value channel = m.construct(Value::object(mv.classes().soundChannel), {});
    if (!hasSlots(channel, kChSlots))
        return channel;
    auto& c = channel.o->slots_;
    c[kChVoice] = Value::number(double(voice));
    const double endMs = std::isfinite(length) ? std::max(startMs, length * count) : startMs;
    c[kChSound] = self;
    c[kChStartTick] = Value::number(double(services.ticks()));
    c[kChStartMs] = Value::number(startMs);
    c[kChEndMs] = Value::number(endMs);
    c[kChStopped] = Value::boolean(false);
    c[kChPosition] = Value::number(startMs);
    if (hasSlots(arg(args, 2), kTrSlots)) {
        c[kChTransform] = arg(args, 2);
        applyLevels(m, channel);
    }
    const uint32_t kept = m.keep(channel);
    c[kChKept] = Value::integer(int32_t(kept));
    // Without the mixer's word on its end, the sound ends by the clock.
    const uint64_t endTick = services.ticks() + uint64_t(std::ceil((endMs - startMs) / frameMs(mv)));
    services.follow(kept, voice, endTick);
    return channel;
}

Value soundClose(Machine&, Value, std::span<const Value>) {
    return Value();
}

// --- SoundChannel ---

Value channelConstruct(Machine&, Value self, std::span<const Value>) {
    if (hasSlots(self, kChSlots)) {
        auto& c = self.o->slots_;
        c[kChSound] = c[kChTransform] = Value::null();
        c[kChStopped] = Value::boolean(true);
        c[kChPosition] = c[kChStartMs] = c[kChEndMs] = c[kChStartTick] = Value::number(0);
        c[kChKept] = Value::integer(-1);
        c[kChVoice] = Value::number(0);
    }
    return self;
}

Value channelPosition(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kChSlots))
        return Value::number(0);
    auto& c = self.o->slots_;
    if (toBoolean(c[kChStopped]))
        return c[kChPosition];
    As3Movie& mv = As3Movie::of(m);
    const double played = (double(mv.services().ticks()) - m.toNumber(c[kChStartTick])) * frameMs(mv);
    return Value::number(std::min(m.toNumber(c[kChStartMs]) + played, m.toNumber(c[kChEndMs])));
}

void stopChannel(Machine& m, Value self, bool stopSound) {
    auto& c = self.o->slots_;
    if (toBoolean(c[kChStopped]))
        return;
    c[kChPosition] = channelPosition(m, self, {});
    c[kChStopped] = Value::boolean(true);
    As3Movie& mv = As3Movie::of(m);
    const int32_t kept = m.toInt32(c[kChKept]);
    if (kept >= 0) {
        mv.services().unfollow(uint32_t(kept));
        m.release(uint32_t(kept));
        c[kChKept] = Value::integer(-1);
    }
    Value sound = c[kChSound];
    script::ScriptSound* out = mv.services().sound();
    if (!stopSound || !out || !hasSlots(sound, kSndSlots))
        return;
    if (sound.o->slots_[kSndName].isString()) {
        if (const uint64_t voice = voiceOf(m, self))
            out->stopVoice(voice); // the sound's other playings go on
    } else if (const int32_t file = m.toInt32(sound.o->slots_[kSndFile]); file > 0)
        out->stopStreamAudio(kLoadedSoundStreams + uint64_t(file));
}

Value channelStop(Machine& m, Value self, std::span<const Value>) {
    if (hasSlots(self, kChSlots))
        stopChannel(m, self, true);
    return Value();
}

Value newTransform(Machine& m, double volume, double pan) {
    std::vector<Value> a{Value::number(volume), Value::number(pan)};
    return m.construct(Value::object(As3Movie::of(m).classes().soundTransform), a);
}

Value channelTransform(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kChSlots))
        return Value::null();
    Value& t = self.o->slots_[kChTransform];
    if (t.isNullish())
        t = newTransform(m, 1, 0);
    return t;
}
Value setChannelTransform(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kChSlots) && hasSlots(arg(args, 0), kTrSlots)) {
        self.o->slots_[kChTransform] = args[0];
        applyLevels(m, self);
    }
    return Value();
}
// leftPeak and rightPeak: what the mixer heard of this playing lately; 0 once it ended.
template <bool Right> Value channelPeak(Machine& m, Value self, std::span<const Value>) {
    script::ScriptSound* out = As3Movie::of(m).services().sound();
    if (!out || !hasSlots(self, kChSlots) || toBoolean(self.o->slots_[kChStopped]))
        return Value::number(0);
    auto peaks = out->voicePeaks(voiceOf(m, self));
    return Value::number(peaks ? (Right ? peaks->second : peaks->first) : 0);
}

// --- SoundTransform, SoundMixer ---

Value transformConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kTrSlots)) {
        self.o->slots_[kTrVolume] = Value::number(numberArg(m, args, 0, 1));
        self.o->slots_[kTrPan] = Value::number(numberArg(m, args, 1, 0));
    }
    return self;
}
template <uint32_t Slot> Value transformGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kTrSlots) ? self.o->slots_[Slot] : Value::number(0);
}
template <uint32_t Slot> Value transformSet(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kTrSlots))
        self.o->slots_[Slot] = Value::number(m.toNumber(arg(args, 0)));
    return Value();
}

Value mixerStopAll(Machine& m, Value, std::span<const Value>) {
    if (script::ScriptSound* out = As3Movie::of(m).services().sound())
        out->stopAllSounds();
    return Value();
}
Value mixerTransform(Machine& m, Value, std::span<const Value>) {
    script::ScriptSound* out = As3Movie::of(m).services().sound();
    return newTransform(m, out ? out->volume() / 100.0 : 1, out ? out->pan() / 100.0 : 0);
}
Value setMixerTransform(Machine& m, Value, std::span<const Value> args) {
    Value t = arg(args, 0);
    script::ScriptSound* out = As3Movie::of(m).services().sound();
    if (!out || !hasSlots(t, kTrSlots))
        return Value();
    const double volume = m.toNumber(t.o->slots_[kTrVolume]), pan = m.toNumber(t.o->slots_[kTrPan]);
    if (std::isfinite(volume))
        out->setVolume(std::clamp(volume, 0.0, 10.0) * 100);
    if (std::isfinite(pan))
        out->setPan(std::clamp(pan, -1.0, 1.0) * 100);
    return Value();
}

} // namespace

void channelEnded(Machine& m, Value channel) {
    if (!hasSlots(channel, kChSlots))
        return;
    auto& c = channel.o->slots_;
    c[kChPosition] = c[kChEndMs];
    c[kChStopped] = Value::boolean(true);
    c[kChKept] = Value::integer(-1);
    (void)m;
}

double defineSoundMilliseconds(std::span<const uint8_t> body) {
    if (body.size() < 7)
        return 0;
    static constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
    const double rate = kRates[(body[2] >> 2) & 3];
    const uint32_t samples =
        uint32_t(body[3]) | uint32_t(body[4]) << 8 | uint32_t(body[5]) << 16 | uint32_t(body[6]) << 24;
    return samples * 1000.0 / rate;
}

double mp3Milliseconds(std::span<const uint8_t> file) {
    size_t at = 0;
    // An ID3v2 tag first: its size is in 7-bit bytes.
    if (file.size() >= 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
        at = 10 + (size_t(file[6] & 0x7F) << 21 | size_t(file[7] & 0x7F) << 14 | size_t(file[8] & 0x7F) << 7 |
                   size_t(file[9] & 0x7F));
    static constexpr int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    double seconds = 0;
    while (at + 4 <= file.size()) {
        const uint8_t b1 = file[at + 1], b2 = file[at + 2];
        const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3;
        const int bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3;
        // Layer III frames only: a sync, a known version, bitrate and rate.
        if (file[at] != 0xFF || (b1 & 0xE0) != 0xE0 || version == 1 || layer != 1 || bitrateIndex == 0 ||
            bitrateIndex == 15 || rateIndex == 3) {
            ++at;
            continue;
        }
        const bool mpeg1 = version == 3;
        const int rate = kRates[version == 0 ? 0 : version == 2 ? 1 : 2][rateIndex];
        const int kbps = (mpeg1 ? kBitrates1 : kBitrates2)[bitrateIndex];
        const size_t length = size_t((mpeg1 ? 144000 : 72000) * kbps / rate + ((b2 >> 1) & 1));
        seconds += (mpeg1 ? 1152.0 : 576.0) / rate;
        at += std::max<size_t>(length, 4);
    }
    return seconds * 1000;
}

void defineMediaClasses(Machine& m, FlashClasses& c) {
    c.event->dyn().set(u"SOUND_COMPLETE", m.str("soundComplete"), false);
    c.event->dyn().set(u"OPEN", m.str("open"), false);
    c.event->dyn().set(u"ID3", m.str("id3"), false);

    c.sound = m.defineClass("flash.media::Sound", c.eventDispatcher, soundConstruct, nullptr);
    Traits* t = c.sound->instanceTraits_;
    addSlotsOf(m, t, {"$name", "$length", "$file", "$url", "$movie"});
    traitMethod(m, t, "play", soundPlay, 0);
    traitMethod(m, t, "load", soundLoad, 1);
    traitMethod(m, t, "close", soundClose, 0);
    accessorOf(m, t, "length", soundLength, nullptr);
    accessorOf(m, t, "url", soundUrl, nullptr);
    accessorOf(m, t, "bytesLoaded", soundBytes, nullptr);
    accessorOf(m, t, "bytesTotal", soundBytes, nullptr);

    c.soundChannel = m.defineClass("flash.media::SoundChannel", c.eventDispatcher, channelConstruct, nullptr);
    t = c.soundChannel->instanceTraits_;
    addSlotsOf(m, t,
               {"$sound", "$kept", "$startTick", "$startMs", "$endMs", "$stopped", "$position", "$transform",
                "$voice"});
    traitMethod(m, t, "stop", channelStop, 0);
    accessorOf(m, t, "position", channelPosition, nullptr);
    accessorOf(m, t, "soundTransform", channelTransform, setChannelTransform);
    accessorOf(m, t, "leftPeak", channelPeak<false>, nullptr);
    accessorOf(m, t, "rightPeak", channelPeak<true>, nullptr);

    c.soundTransform =
        m.defineClass("flash.media::SoundTransform", m.builtins().object, transformConstruct, nullptr);
    t = c.soundTransform->instanceTraits_;
    addSlotsOf(m, t, {"$volume", "$pan"});
    accessorOf(m, t, "volume", transformGet<kTrVolume>, transformSet<kTrVolume>);
    accessorOf(m, t, "pan", transformGet<kTrPan>, transformSet<kTrPan>);

    ClassObject* mixer = m.defineClass("flash.media::SoundMixer", m.builtins().object, nullptr, nullptr);
    m.defineMethod(mixer, "stopAll", mixerStopAll, 0);
    accessorOf(m, mixer->traits_, "soundTransform", mixerTransform, setMixerTransform);
}

} // namespace spoolmar::avm2::flash
