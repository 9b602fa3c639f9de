// NetConnection and NetStream: FLV files beside the movie played by the movie's clock. Only the
// local connection, connect(null), is made; a NetStream plays a file the url rule lets it reach,
// moving on by each tick's time, calling onStatus with the play's events and onMetaData with the
// file's metadata.
#include "builtins.h"
#include "net_streams.h"
#include "script_sound.h"

#include "engine/ecma/amf0_reader.h"

#include <cmath>
#include <string>

namespace spoolmar::script {

namespace {

// The machine's own object: the NetStream objects with a stream, by its number, kept alive while
// they may still be told something.
constexpr const char* kStreams = "netStreams";

SPOOLMAR_NATIVE(plainCtor) {
    return self;
}

SPOOLMAR_NATIVE(connectionCtor) {
    if (Object* o = self.asObject())
        m.defineValue(o, "isConnected", Value(false), 0);
    return self;
}

SPOOLMAR_NATIVE(connectionConnect) {
    Object* o = self.asObject();
    if (!o)
        return Value(false);
    const Value url = arg(args, 0);
    if (url.isNull() || url.isUndefined()) {
        m.defineValue(o, "isConnected", Value(true), 0);
        return Value(true);
    }
    m.roles().world.notice("The movie asked NetConnection.connect(\"" + m.toString(url) +
                           "\"); this player makes no network connections, nothing was done");
    return Value(false);
}

// The number of the NetStream's stream (its inner value), or 0.
std::uint64_t streamNumber(const Value& self) {
    const Object* o = self.asObject();
    return o && o->primitive.isNumber() ? std::uint64_t(o->primitive.asNumber()) : 0;
}

NetStreamState* stateOf(ScriptMachine& m, const Value& self) {
    auto& all = m.netStreams().streams;
    auto it = all.find(streamNumber(self));
    return it == all.end() ? nullptr : &it->second;
}

// The stream's audio heard from its head (when it plays), or stopped.
void hearFromHead(ScriptMachine& m, std::uint64_t n, NetStreamState& s) {
    ScriptSound* sound = m.sound();
    if (!sound)
        return;
    if (s.open && s.started && !s.paused && !s.stopped)
        s.audio = sound->playStreamAudio(n, s.bytes, s.flv.tags, s.timeMs / 1000);
    else if (s.audio) {
        sound->stopStreamAudio(n);
        s.audio = false;
    }
}

SPOOLMAR_NATIVE(streamCtor) {
    Object* o = self.asObject();
    NetStreams& streams = m.netStreams();
    if (!o || o->kind() != ObjectKind::Plain)
        return self;
    if (streams.streams.size() >= kMaxNetStreams) {
        // The streams closed (or never played) make room; their NetStream objects then do nothing.
        Object* held = m.internalObject(kStreams);
        std::erase_if(streams.streams, [&](const auto& e) {
            if (e.second.open || e.second.notFound)
                return false;
            m.deleteMember(held, std::to_string(e.first));
            return true;
        });
        if (streams.streams.size() >= kMaxNetStreams)
            return self;
    }
    const std::uint64_t n = streams.next++;
    streams.streams[n];
    o->primitive = Value(double(n));
    m.defineValue(m.internalObject(kStreams), std::to_string(n), self, 0);
    return self;
}

SPOOLMAR_NATIVE(streamPlay) {
    NetStreamState* s = stateOf(m, self);
    if (!s)
        return Value();
    const std::string url = m.toString(arg(args, 0));
    if (s->audio)
        if (ScriptSound* sound = m.sound())
            sound->stopStreamAudio(streamNumber(self));
    resetStream(*s, url);
    auto bytes = m.roles().loads.loadBytes("NetStream.play", url, kMaxFlvBytes);
    if (!bytes) {
        s->notFound = true;
        return Value();
    }
    std::vector<std::string> lines;
    openStream(*s, std::move(*bytes), &lines);
    for (const std::string& line : lines)
        m.roles().world.notice("The movie asked NetStream.play(\"" + url + "\"); " + line);
    return Value();
}

SPOOLMAR_NATIVE(streamPause) {
    if (NetStreamState* s = stateOf(m, self); s && s->open) {
        const Value flag = arg(args, 0);
        s->paused = flag.isUndefined() ? !s->paused : m.toBoolean(flag);
        hearFromHead(m, streamNumber(self), *s);
    }
    return Value();
}

SPOOLMAR_NATIVE(streamSeek) {
    if (NetStreamState* s = stateOf(m, self); s && s->open) {
        seekStream(*s, m.toNumber(arg(args, 0)));
        hearFromHead(m, streamNumber(self), *s);
    }
    return Value();
}

SPOOLMAR_NATIVE(streamClose) {
    if (NetStreamState* s = stateOf(m, self)) {
        s->open = false;
        hearFromHead(m, streamNumber(self), *s);
        closeStream(*s);
    }
    return Value();
}

SPOOLMAR_NATIVE(streamSetBufferTime) {
    if (NetStreamState* s = stateOf(m, self)) {
        const double t = m.toNumber(arg(args, 0));
        s->bufferTime = std::isfinite(t) && t >= 0 ? t : 0;
    }
    return Value();
}

SPOOLMAR_NATIVE(streamTime) {
    NetStreamState* s = stateOf(m, self);
    return Value(s ? s->timeMs / 1000 : 0.0);
}
SPOOLMAR_NATIVE(streamBufferTime) {
    NetStreamState* s = stateOf(m, self);
    return Value(s ? s->bufferTime : 0.1);
}
SPOOLMAR_NATIVE(streamBytes) {
    NetStreamState* s = stateOf(m, self);
    return Value(s ? double(s->bytes.size()) : 0.0);
}
SPOOLMAR_NATIVE(streamFps) {
    NetStreamState* s = stateOf(m, self);
    return Value(s ? s->fps : 0.0);
}

SPOOLMAR_NATIVE(videoAttach) {
    const ClipId clip = m.clipOf(self);
    if (clip == kNoClip)
        return Value();
    NetStreams& all = m.netStreams();
    const std::uint64_t n = streamNumber(arg(args, 0));
    if (n == 0 || !all.streams.count(n))
        all.attached.erase(clip);
    else
        all.attached[clip] = {n, std::size_t(-1)};
    return Value();
}

SPOOLMAR_NATIVE(videoClear) {
    NetStreams& all = m.netStreams();
    auto it = all.attached.find(m.clipOf(self));
    if (it != all.attached.end())
        if (auto s = all.streams.find(it->second.stream); s != all.streams.end())
            it->second.clearedAt = s->second.nextTag;
    return Value();
}

const NetStreamState* shownBy(ScriptMachine& m, const Value& self) {
    std::uint64_t n = 0;
    return attachedStream(m.netStreams(), m.clipOf(self), &n);
}
SPOOLMAR_NATIVE(videoWidth) {
    const NetStreamState* s = shownBy(m, self);
    return Value(s ? s->pictureWidth : 0);
}
SPOOLMAR_NATIVE(videoHeight) {
    const NetStreamState* s = shownBy(m, self);
    return Value(s ? s->pictureHeight : 0);
}

void defineGetter(ScriptMachine& m, Object* o, const char* name, NativeFunction getter) {
    Property& p = o->defineOwn(m.key(name), name);
    p.getter = m.newFunction(getter);
    p.flags = kDontEnum;
}

// Builds the machine's values from an AMF0 value: objects and ECMA arrays as plain objects, strict
// arrays as arrays.
class MetadataBuilder : public ecma::AmfBuilder {
public:
    explicit MetadataBuilder(ScriptMachine& m) : m_(m) {}
    Value result;

    void undefinedValue() override { put(Value()); }
    void nullValue() override { put(Value(Null{})); }
    void booleanValue(bool v) override { put(Value(v)); }
    void integerValue(std::int32_t v) override { put(Value(double(v))); }
    void unsignedValue(std::uint32_t v) override { put(Value(double(v))); }
    void numberValue(double v) override { put(Value(v)); }
    void stringValue(std::string v) override { put(Value(std::move(v))); }
    void dateValue(double v) override { put(Value(v)); }
    void xmlValue(std::string v, bool) override { put(Value(std::move(v))); }
    void byteArrayValue(std::string) override { put(Value()); }
    void beginObject(std::string) override { begin(m_.newObject()); }
    void memberName(std::string name) override { name_ = std::move(name); }
    void endObject() override { end(); }
    void beginArray(std::uint32_t dense) override {
        begin(dense > 0 ? m_.newArray() : m_.newObject());
        index_.back() = 0;
    }
    void endArray() override { end(); }
    void beginVector(ecma::AmfVectorKind, std::uint32_t, bool, std::string) override { begin(m_.newArray()); }
    void endVector() override { end(); }
    void beginDictionary(std::uint32_t, bool) override { begin(m_.newObject()); }
    void endDictionary() override { end(); }
    void reference(std::uint32_t i) override { put(i < made_.size() ? Value(made_[i]) : Value()); }

private:
    void put(Value v) {
        if (open_.empty()) {
            result = std::move(v);
            return;
        }
        std::string name = name_.empty() ? std::to_string(index_.back()++) : std::exchange(name_, {});
        m_.setMember(Value(open_.back()), name, v);
    }
    void begin(Object* o) {
        put(Value(o));
        made_.push_back(o);
        open_.push_back(o);
        index_.push_back(0);
    }
    void end() {
        if (!open_.empty()) {
            open_.pop_back();
            index_.pop_back();
        }
    }
    ScriptMachine& m_;
    std::vector<Object*> open_, made_;
    std::vector<std::uint32_t> index_;
    std::string name_;
};

void status(ScriptMachine& m, const Value& stream, const char* code, const char* level) {
    Object* info = m.newObject();
    m.setMember(Value(info), "code", Value(code));
    m.setMember(Value(info), "level", Value(level));
    Value args[1] = {Value(info)};
    m.callFunction(m.getMember(stream, "onStatus"), stream, args);
}

// A script tag: a name ("onMetaData") and a value, the method of the NetStream called with it.
void scriptTag(ScriptMachine& m, const Value& stream, std::span<const std::uint8_t> body) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    ecma::AmfInput in(text);
    ecma::Amf0Reader reader(in);
    MetadataBuilder name(m);
    if (reader.read(name) || !name.result.isString())
        return;
    MetadataBuilder value(m);
    if (reader.read(value))
        return;
    Value args[1] = {value.result};
    m.callFunction(m.getMember(stream, name.result.asString()), stream, args);
}

// What the machine's NetStream objects hear: onStatus, the script tags' methods, their audio.
class ScriptStreamListener final : public StreamListener {
public:
    explicit ScriptStreamListener(ScriptMachine& m) : m_(m), held_(m.internalObject(kStreams)) {}

    void status(std::uint64_t n, const char* code, const char* level) override {
        spoolmar::script::status(m_, stream(n), code, level);
    }
    void scriptData(std::uint64_t n, std::span<const std::uint8_t> body) override {
        scriptTag(m_, stream(n), body);
    }
    void ended(std::uint64_t n) override {
        const Value s = stream(n);
        spoolmar::script::status(m_, s, "NetStream.Play.Stop", "status");
        spoolmar::script::status(m_, s, "NetStream.Buffer.Empty", "status");
    }
    void hear(std::uint64_t n, NetStreamState& s) override { hearFromHead(m_, n, s); }
    std::optional<double> heardSeconds(std::uint64_t n) override {
        ScriptSound* sound = m_.sound();
        return sound ? sound->streamAudioSeconds(n) : std::nullopt;
    }

private:
    Value stream(std::uint64_t n) { return m_.getMember(Value(held_), std::to_string(n)); }
    ScriptMachine& m_;
    Object* held_;
};

} // namespace

void advanceNetStreams(ScriptMachine& m, double seconds) {
    if (m.netStreams().streams.empty())
        return;
    ScriptStreamListener listener(m);
    advanceStreams(m.netStreams(), seconds, listener);
}

void installNetBuiltins(ScriptMachine& m) {
    Object* connection = m.newObject();
    makeClass(m, "NetConnection", connectionCtor, connection);
    m.defineMethod(connection, "connect", connectionConnect);

    Object* stream = m.newObject();
    makeClass(m, "NetStream", streamCtor, stream);
    m.defineMethod(stream, "play", streamPlay);
    m.defineMethod(stream, "pause", streamPause);
    m.defineMethod(stream, "seek", streamSeek);
    m.defineMethod(stream, "close", streamClose);
    m.defineMethod(stream, "setBufferTime", streamSetBufferTime);
    defineGetter(m, stream, "time", streamTime);
    defineGetter(m, stream, "bufferTime", streamBufferTime);
    defineGetter(m, stream, "bytesLoaded", streamBytes);
    defineGetter(m, stream, "bytesTotal", streamBytes);
    defineGetter(m, stream, "currentFps", streamFps);

    Object* video = m.newObject();
    makeClass(m, "Video", plainCtor, video);
    m.defineMethod(video, "attachVideo", videoAttach);
    m.defineMethod(video, "clear", videoClear);
    defineGetter(m, video, "width", videoWidth);
    defineGetter(m, video, "height", videoHeight);
    m.defineValue(video, "smoothing", Value(false), 0);
    m.defineValue(video, "deblocking", Value(0), 0);
}

} // namespace spoolmar::script
