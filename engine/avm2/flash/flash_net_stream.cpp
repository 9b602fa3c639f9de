// flash.net.NetStream over a local connection (NetConnection.connect(null)): play() reads an FLV file
// the movie's folder rule lets it reach, and the movie's clock moves its head; the stream hears
// NET_STATUS with the play's codes on the ticks that follow, its client onMetaData, onCuePoint and
// onPlayStatus. flash.media.Video shows the picture at the head of the stream attached to it.
#include <algorithm>
#include <cmath>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/as3_streams.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_net.h"

namespace spoolmar::avm2::flash {

namespace {

// A NetStream's slots.
enum StreamSlot : uint32_t { kNsNumber, kNsClient, kNsTransform, kNsSlots };
// A Video's.
enum VideoSlot : uint32_t { kVidDeblocking, kVidSmoothing, kVidSlots };
// A Video's size when its constructor is given none (pixels), and the largest it takes.
constexpr int kDefaultVideoWidth = 320, kDefaultVideoHeight = 240;
// Characters of a refused name the line repeats.
constexpr size_t kMaxQuotedName = 200;

Object* netStream(Machine& m, Value self) {
    if (!hasSlots(self, kNsSlots))
        m.throwError(m.builtins().typeError, "Not a NetStream.", 1034);
    return self.o;
}

std::uint64_t numberOf(Machine& m, Value self) {
    const Value n = netStream(m, self)->slots_[kNsNumber];
    return n.isNumeric() ? std::uint64_t(m.toNumber(n)) : 0;
}

NetStreamState* stateOf(Machine& m, Value self) {
    const std::uint64_t n = numberOf(m, self);
    return n ? As3Movie::of(m).streams().state(n) : nullptr;
}

// new NetStream(connection): the connection must be connected (to null, the only one made here).
Value streamConstruct(Machine& m, Value self, std::span<const Value> args) {
    Object* o = netStream(m, self);
    const Value connection = arg(args, 0);
    As3Movie& mv = As3Movie::of(m);
    if (!connection.isObject() || !mv.classes().netConnection ||
        !m.isType(connection, mv.classes().netConnection))
        m.throwError(m.builtins().typeError, "Parameter connection must be non-null.", 2007);
    if (!toBoolean(m.getPublic(connection, "connected")))
        m.throwError(m.builtins().argumentError, "NetConnection object must be connected.", 2126);
    o->slots_[kNsClient] = self;
    o->slots_[kNsTransform] = Value::null();
    const std::uint64_t n = mv.streams().add(m, self);
    o->slots_[kNsNumber] = Value::number(double(n));
    return self;
}

// play(name): the stream starts over with the file; NetStream.Play.Start (or StreamNotFound) comes
// on the next tick.
Value streamPlay(Machine& m, Value self, std::span<const Value> args) {
    const std::uint64_t n = numberOf(m, self);
    NetStreamState* s = n ? As3Movie::of(m).streams().state(n) : nullptr;
    if (!s)
        return Value();
    As3Movie& mv = As3Movie::of(m);
    if (arg(args, 0).isNullish())
        return Value(); // the data generation mode (appendBytes) plays nothing here
    const std::string url = m.toUtf8(arg(args, 0)).substr(0, As3Services::kMaxLoadBytes);
    s->open = false;
    hearStream(mv, n, *s);
    resetStream(*s, url);
    auto bytes = mv.services().readLocal("NetStream.play", url);
    if (!bytes) {
        mv.notice(bytes.error());
        s->notFound = true;
        return Value();
    }
    std::vector<std::string> lines;
    openStream(*s, std::move(*bytes), &lines);
    for (const std::string& line : lines)
        mv.sayOnce("The movie asked NetStream.play(\"" + url.substr(0, kMaxQuotedName) + "\"); " + line);
    return Value();
}

void owe(NetStreamState& s, const char* code) {
    if (s.owed.size() < kMaxOwedStatus)
        s.owed.push_back({code, "status"});
}

// Pauses (true) or resumes the stream, owing Pause.Notify or Unpause.Notify when it changed.
void setPaused(Machine& m, Value self, bool paused) {
    const std::uint64_t n = numberOf(m, self);
    NetStreamState* s = n ? As3Movie::of(m).streams().state(n) : nullptr;
    if (!s || !s->open || s->paused == paused)
        return;
    s->paused = paused;
    owe(*s, paused ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify");
    hearStream(As3Movie::of(m), n, *s);
}

Value streamPause(Machine& m, Value self, std::span<const Value>) {
    setPaused(m, self, true);
    return Value();
}
Value streamResume(Machine& m, Value self, std::span<const Value>) {
    setPaused(m, self, false);
    return Value();
}
Value streamTogglePause(Machine& m, Value self, std::span<const Value>) {
    if (NetStreamState* s = stateOf(m, self))
        setPaused(m, self, !s->paused);
    return Value();
}

// seek(seconds): the head moves there at once; Seek.Notify comes on the next tick.
Value streamSeek(Machine& m, Value self, std::span<const Value> args) {
    const std::uint64_t n = numberOf(m, self);
    NetStreamState* s = n ? As3Movie::of(m).streams().state(n) : nullptr;
    if (!s || !s->open)
        return Value();
    seekStream(*s, numberArg(m, args, 0));
    owe(*s, "NetStream.Seek.Notify");
    hearStream(As3Movie::of(m), n, *s);
    return Value();
}

Value streamClose(Machine& m, Value self, std::span<const Value>) {
    const std::uint64_t n = numberOf(m, self);
    if (NetStreamState* s = n ? As3Movie::of(m).streams().state(n) : nullptr) {
        s->open = false;
        hearStream(As3Movie::of(m), n, *s);
        closeStream(*s);
    }
    return Value();
}

Value getTime(Machine& m, Value self, std::span<const Value>) {
    NetStreamState* s = stateOf(m, self);
    return Value::number(s ? s->timeMs / 1000 : 0.0);
}
Value getBytes(Machine& m, Value self, std::span<const Value>) {
    NetStreamState* s = stateOf(m, self);
    return Value::number(s ? double(s->bytes.size()) : 0.0);
}
Value getBufferTime(Machine& m, Value self, std::span<const Value>) {
    NetStreamState* s = stateOf(m, self);
    return Value::number(s ? s->bufferTime : 0.1);
}
Value setBufferTime(Machine& m, Value self, std::span<const Value> args) {
    if (NetStreamState* s = stateOf(m, self)) {
        const double t = numberArg(m, args, 0);
        s->bufferTime = std::isfinite(t) && t >= 0 ? t : 0;
    }
    return Value();
}
// What is at hand past the head: the whole file is, so the rest of the stream.
Value getBufferLength(Machine& m, Value self, std::span<const Value>) {
    NetStreamState* s = stateOf(m, self);
    return Value::number(s ? streamSecondsAhead(*s) : 0.0);
}
Value getFps(Machine& m, Value self, std::span<const Value>) {
    NetStreamState* s = stateOf(m, self);
    return Value::number(s && !s->paused ? s->fps : 0.0);
}
Value getClient(Machine& m, Value self, std::span<const Value>) {
    return netStream(m, self)->slots_[kNsClient];
}
Value setClient(Machine& m, Value self, std::span<const Value> args) {
    if (!arg(args, 0).isObject())
        m.throwError(m.builtins().typeError, "Parameter client must be non-null.", 2004);
    netStream(m, self)->slots_[kNsClient] = args[0];
    return Value();
}
// soundTransform: the object the movie set (a new SoundTransform until then).
Value getTransform(Machine& m, Value self, std::span<const Value>) {
    Object* o = netStream(m, self);
    if (o->slots_[kNsTransform].isNullish() && As3Movie::of(m).classes().soundTransform)
        o->slots_[kNsTransform] = m.construct(Value::object(As3Movie::of(m).classes().soundTransform), {});
    return o->slots_[kNsTransform];
}
Value setTransform(Machine& m, Value self, std::span<const Value> args) {
    netStream(m, self)->slots_[kNsTransform] = arg(args, 0);
    return Value();
}
Value zero(Machine&, Value, std::span<const Value>) {
    return Value::integer(0);
}
Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

// --- Video ---

HostRecord& videoRecord(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    if (!r || !hasSlots(self, kVidSlots))
        m.throwError(m.builtins().typeError, "Not a Video.", 1034);
    return *r;
}

// The character the video shows: its own (a script's Video) or the movie's placed one.
const Character* videoCharacter(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord& r = videoRecord(m, self);
    if (r.shows)
        return r.shows;
    Instance* i = mv.instanceOf(r);
    return i && i->kind() == CharacterKind::Video ? i->character : nullptr;
}

// new Video(width = 320, height = 240), or the object of a video the timeline placed.
Value videoConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kVidSlots))
        return self;
    As3Movie& mv = As3Movie::of(m);
    self.o->slots_[kVidDeblocking] = Value::integer(0);
    self.o->slots_[kVidSmoothing] = Value::boolean(false);
    HostRecord* existing = mv.record(self);
    const uint32_t index = existing ? uint32_t(existing - &mv.recordAt(0)) : mv.newRecord(self.o);
    if (InstanceId bound = mv.takeBinding(self)) {
        mv.bind(index, bound);
        if (Instance* i = mv.player().find(bound); i && i->kind() == CharacterKind::Video)
            return self;
    }
    const double w = numberArg(m, args, 0, kDefaultVideoWidth),
                 h = numberArg(m, args, 1, kDefaultVideoHeight);
    VideoCharacter* v =
        mv.streams().makeVideo(index, std::isfinite(w) ? int(w) : 0, std::isfinite(h) ? int(h) : 0);
    if (!v)
        m.stop("the movie made more than " + std::to_string(As3Streams::kMaxVideos) + " videos");
    mv.recordAt(index).shows = v;
    return self;
}

// attachNetStream(stream): the video shows the stream's picture at its head (null: nothing).
Value videoAttach(Machine& m, Value self, std::span<const Value> args) {
    const Character* c = videoCharacter(m, self);
    if (!c)
        return Value();
    NetStreams& all = As3Movie::of(m).streams().all();
    const std::uint64_t key = As3Streams::videoKey(c);
    const Value stream = arg(args, 0);
    const std::uint64_t n =
        hasSlots(stream, kNsSlots) && m.isType(stream, As3Movie::of(m).classes().netStream)
            ? numberOf(m, stream)
            : 0;
    if (n == 0 || !all.streams.count(n))
        all.attached.erase(key);
    else
        all.attached[key] = {n, std::size_t(-1)};
    return Value();
}

Value videoClear(Machine& m, Value self, std::span<const Value>) {
    const Character* c = videoCharacter(m, self);
    if (!c)
        return Value();
    NetStreams& all = As3Movie::of(m).streams().all();
    auto it = all.attached.find(As3Streams::videoKey(c));
    if (it != all.attached.end())
        if (auto s = all.streams.find(it->second.stream); s != all.streams.end())
            it->second.clearedAt = s->second.nextTag;
    return Value();
}

// The size of the pictures the video shows (0 until one was decoded).
template <bool Across> Value videoSize(Machine& m, Value self, std::span<const Value>) {
    const Character* c = videoCharacter(m, self);
    if (!c)
        return Value::integer(0);
    NetStreams& all = As3Movie::of(m).streams().all();
    std::uint64_t n = 0;
    const NetStreamState* s = attachedStream(all, As3Streams::videoKey(c), &n);
    return Value::integer(s ? (Across ? s->pictureWidth : s->pictureHeight) : 0);
}

Value getSmoothing(Machine& m, Value self, std::span<const Value>) {
    videoRecord(m, self);
    return self.o->slots_[kVidSmoothing];
}
Value setSmoothing(Machine& m, Value self, std::span<const Value> args) {
    HostRecord& r = videoRecord(m, self);
    const bool on = toBoolean(arg(args, 0));
    self.o->slots_[kVidSmoothing] = Value::boolean(on);
    // Only a script's own video is changed: a placed one's character is the movie's.
    if (r.shows && r.shows->kind == CharacterKind::Video)
        const_cast<VideoCharacter*>(static_cast<const VideoCharacter*>(r.shows))->smoothing = on;
    return Value();
}
Value getDeblocking(Machine& m, Value self, std::span<const Value>) {
    videoRecord(m, self);
    return self.o->slots_[kVidDeblocking];
}
Value setDeblocking(Machine& m, Value self, std::span<const Value> args) {
    videoRecord(m, self);
    self.o->slots_[kVidDeblocking] = Value::integer(std::clamp(m.toInt32(arg(args, 0)), 0, 6));
    return Value();
}

// --- AsyncErrorEvent ---

// Its slots after the Event's: the text and the error.
enum AsyncSlot : uint32_t { kAsyncText = kEvSlots, kAsyncError, kAsyncSlots };

Value asyncConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (hasSlots(self, kAsyncSlots)) {
        self.o->slots_[kAsyncText] = m.str(textArg(m, args, 3));
        self.o->slots_[kAsyncError] = args.size() > 4 ? args[4] : Value::null();
    }
    return self;
}
template <uint32_t Slot> Value asyncGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kAsyncSlots) ? self.o->slots_[Slot] : Value::null();
}

} // namespace

void defineStreamClasses(Machine& m, FlashClasses& c) {
    ClassObject* async = m.defineClass("flash.events::AsyncErrorEvent", c.event, asyncConstruct, nullptr);
    addSlotsOf(m, async->instanceTraits_, {"$text", "$error"});
    accessorOf(m, async->instanceTraits_, "text", asyncGet<kAsyncText>, nullptr);
    accessorOf(m, async->instanceTraits_, "error", asyncGet<kAsyncError>, nullptr);
    constantsOf(m, async, {{u"ASYNC_ERROR", "asyncError"}});

    c.netStream = m.defineClass("flash.net::NetStream", c.eventDispatcher, streamConstruct, nullptr);
    Traits* t = c.netStream->instanceTraits_;
    addSlotsOf(m, t, {"$number", "$client", "$soundTransform"});
    traitMethod(m, t, "play", streamPlay, 1);
    traitMethod(m, t, "pause", streamPause, 0);
    traitMethod(m, t, "resume", streamResume, 0);
    traitMethod(m, t, "togglePause", streamTogglePause, 0);
    traitMethod(m, t, "seek", streamSeek, 1);
    traitMethod(m, t, "close", streamClose, 0);
    traitMethod(m, t, "dispose", streamClose, 0);
    traitMethod(m, t, "attachAudio", nothing, 1);
    traitMethod(m, t, "attachCamera", nothing, 1);
    traitMethod(m, t, "receiveAudio", nothing, 1);
    traitMethod(m, t, "receiveVideo", nothing, 1);
    accessorOf(m, t, "time", getTime, nullptr);
    accessorOf(m, t, "bytesLoaded", getBytes, nullptr);
    accessorOf(m, t, "bytesTotal", getBytes, nullptr);
    accessorOf(m, t, "bufferTime", getBufferTime, setBufferTime);
    accessorOf(m, t, "bufferLength", getBufferLength, nullptr);
    accessorOf(m, t, "currentFPS", getFps, nullptr);
    accessorOf(m, t, "client", getClient, setClient);
    accessorOf(m, t, "soundTransform", getTransform, setTransform);
    accessorOf(m, t, "liveDelay", zero, nullptr);
    accessorOf(m, t, "objectEncoding", zero, nullptr);
    c.netStream->dyn().set(u"CONNECT_TO_FMS", m.str("connectToFMS"), false);
    c.netStream->dyn().set(u"DIRECT_CONNECTIONS", m.str("directConnections"), false);

    c.video = m.defineClass("flash.media::Video", c.displayObject, videoConstruct, nullptr);
    t = c.video->instanceTraits_;
    addSlotsOf(m, t, {"$deblocking", "$smoothing"});
    traitMethod(m, t, "attachNetStream", videoAttach, 1);
    traitMethod(m, t, "attachCamera", nothing, 1);
    traitMethod(m, t, "clear", videoClear, 0);
    accessorOf(m, t, "videoWidth", videoSize<true>, nullptr);
    accessorOf(m, t, "videoHeight", videoSize<false>, nullptr);
    accessorOf(m, t, "smoothing", getSmoothing, setSmoothing);
    accessorOf(m, t, "deblocking", getDeblocking, setDeblocking);
}

} // namespace spoolmar::avm2::flash
