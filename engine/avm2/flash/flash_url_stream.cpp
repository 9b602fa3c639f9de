// flash.net.URLStream over local files the movie's folder rule lets it reach: load() reads the file,
// OPEN, PROGRESS and COMPLETE follow on the next tick (IO_ERROR for a file not there,
// SECURITY_ERROR for one the rule refuses), and its bytes are read as a ByteArray's are
// (IDataInput, endian, bytesAvailable). flash.net.Socket and XMLSocket make no network connections:
// connect() is refused with one line of the player's and IO_ERROR. ProgressEvent carries the counts.
#include <iterator>
#include <string>
#include <utility>

#include "engine/avm2/byte_array.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_net.h"
#include "engine/script/url_policy.h"

namespace spoolmar::avm2::flash {

namespace {

// A URLStream's slots: the ByteArray holding what was read, whether it is open.
enum UrlStreamSlot : uint32_t { kUsBytes, kUsConnected, kUsSlots };
// A ProgressEvent's, after the Event's.
enum ProgressSlot : uint32_t { kProgLoaded = kEvSlots, kProgTotal, kProgSlots };
// A Socket's and an XMLSocket's.
enum SocketSlot : uint32_t { kSockTimeout, kSockSlots };
// Characters of a refused address the line repeats.
constexpr size_t kMaxQuotedAddress = 200;

// IDataInput's methods, read from the stream's ByteArray.
constexpr const char* kReads[] = {"readByte",          "readUnsignedByte", "readBoolean",     "readShort",
                                  "readUnsignedShort", "readInt",          "readUnsignedInt", "readFloat",
                                  "readDouble",        "readUTF",          "readUTFBytes",    "readMultiByte",
                                  "readBytes",         "readObject"};

Value bytesOf(Machine& m, Value self) {
    if (!hasSlots(self, kUsSlots))
        m.throwError(m.builtins().typeError, "Not a URLStream.", 1034);
    if (!self.o->slots_[kUsBytes].isObject())
        self.o->slots_[kUsBytes] = newByteArray(m);
    return self.o->slots_[kUsBytes];
}

Value urlStreamConstruct(Machine& m, Value self, std::span<const Value>) {
    if (hasSlots(self, kUsSlots)) {
        self.o->slots_[kUsBytes] = newByteArray(m);
        self.o->slots_[kUsConnected] = Value::boolean(false);
    }
    return self;
}

template <size_t K> Value readThrough(Machine& m, Value self, std::span<const Value> args) {
    Value bytes = bytesOf(m, self);
    return m.callProperty(bytes, m.publicName(m.intern(kReads[K])), args);
}

template <size_t... K> void defineReads(Machine& m, Traits* t, std::index_sequence<K...>) {
    (traitMethod(m, t, kReads[K], readThrough<K>, 0), ...);
}

Value progressEvent(Machine& m, double loaded, double total) {
    std::vector<Value> a{m.str("progress"), Value::boolean(false), Value::boolean(false),
                         Value::number(loaded), Value::number(total)};
    return m.construct(As3Movie::of(m).findClass("flash.events.ProgressEvent"), a);
}

Value plainEvent(Machine& m, const char* type) {
    return m.construct(Value::object(As3Movie::of(m).classes().event), std::vector<Value>{m.str(type)});
}

Value securityErrorEvent(Machine& m, const std::string& text) {
    std::vector<Value> a{m.str("securityError"), Value::boolean(false), Value::boolean(false), m.str(text)};
    return m.construct(As3Movie::of(m).findClass("flash.events.SecurityErrorEvent"), a);
}

// load(request): the whole file is read now; its events come on the next tick.
Value urlStreamLoad(Machine& m, Value self, std::span<const Value> args) {
    Value bytes = bytesOf(m, self);
    As3Movie& mv = As3Movie::of(m);
    const std::string url = requestUrl(m, arg(args, 0));
    ByteArrayData* d = byteArrayOf(bytes);
    d->bytes_.clear();
    d->position_ = 0;
    self.o->slots_[kUsConnected] = Value::boolean(false);
    auto file = mv.services().readLocal("URLStream.load", url);
    if (!file) {
        mv.notice(file.error());
        const bool refused = !mv.services().moviePath().empty() &&
                             !script::decideUrl("URLStream.load", url, "", mv.services().moviePath()).allowed;
        if (refused)
            sendLater(
                m, self,
                securityErrorEvent(m, "Error #2048: Security sandbox violation: cannot load data from " +
                                          url.substr(0, kMaxQuotedAddress) + "."));
        else
            sendLater(m, self,
                      ioErrorEvent(m, "Error #2032: Stream Error. URL: " + url.substr(0, kMaxQuotedAddress)));
        return Value();
    }
    const double size = double(file->size());
    d->bytes_ = std::move(*file);
    self.o->slots_[kUsConnected] = Value::boolean(true);
    sendLater(m, self, plainEvent(m, "open"));
    sendLater(m, self, progressEvent(m, size, size));
    sendLater(m, self, plainEvent(m, "complete"));
    return Value();
}

Value urlStreamClose(Machine& m, Value self, std::span<const Value>) {
    bytesOf(m, self);
    self.o->slots_[kUsConnected] = Value::boolean(false);
    return Value();
}

Value getAvailable(Machine& m, Value self, std::span<const Value>) {
    ByteArrayData* d = byteArrayOf(bytesOf(m, self));
    return Value::number(d && d->position_ < d->bytes_.size() ? double(d->bytes_.size() - d->position_)
                                                              : 0.0);
}
Value getConnected(Machine& m, Value self, std::span<const Value>) {
    bytesOf(m, self);
    return Value::boolean(toBoolean(self.o->slots_[kUsConnected]));
}
template <bool Endian> Value getThrough(Machine& m, Value self, std::span<const Value>) {
    return m.getPublic(bytesOf(m, self), Endian ? "endian" : "objectEncoding");
}
template <bool Endian> Value setThrough(Machine& m, Value self, std::span<const Value> args) {
    Value bytes = bytesOf(m, self);
    m.setProperty(bytes, m.publicName(m.intern(Endian ? "endian" : "objectEncoding")), arg(args, 0));
    return Value();
}

// --- ProgressEvent ---

Value progressConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (hasSlots(self, kProgSlots)) {
        self.o->slots_[kProgLoaded] = Value::number(numberArg(m, args, 3));
        self.o->slots_[kProgTotal] = Value::number(numberArg(m, args, 4));
    }
    return self;
}
template <uint32_t Slot> Value progressGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kProgSlots) ? self.o->slots_[Slot] : Value::number(0);
}
template <uint32_t Slot> Value progressSet(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kProgSlots))
        self.o->slots_[Slot] = Value::number(numberArg(m, args, 0));
    return Value();
}

// --- Socket, XMLSocket ---

Value socketConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kSockSlots))
        self.o->slots_[kSockTimeout] = Value::integer(20000);
    if (!arg(args, 0).isNullish())
        m.callProperty(self, m.publicName(m.intern("connect")),
                       args.subspan(0, std::min<size_t>(args.size(), 2)));
    return self;
}

// connect(host, port): refused, the player saying so once; the movie hears IO_ERROR on the next tick.
template <bool Xml> Value socketConnect(Machine& m, Value self, std::span<const Value> args) {
    const std::string host = textArg(m, args, 0).substr(0, kMaxQuotedAddress);
    const std::string port = arg(args, 1).isUndefined() ? "" : ":" + m.toUtf8(arg(args, 1));
    const char* what = Xml ? "XMLSocket" : "Socket";
    As3Movie::of(m).sayOnce(std::string("The movie asked ") + what + ".connect(\"" + host + port +
                            "\"); this player makes no network connections, nothing was done");
    sendLater(m, self, ioErrorEvent(m, "Error #2031: Socket Error. URL: " + host));
    return Value();
}

// What a socket that never connects does when used: IOError 2002.
Value notConnected(Machine& m, Value, std::span<const Value>) {
    m.throwError(m.builtins().ioError, "Operation attempted on invalid socket.", 2002);
    return Value();
}
Value falseValue(Machine&, Value, std::span<const Value>) {
    return Value::boolean(false);
}
Value zeroValue(Machine&, Value, std::span<const Value>) {
    return Value::integer(0);
}
Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}
Value getTimeout(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kSockSlots) ? self.o->slots_[kSockTimeout] : Value::integer(20000);
}
Value setTimeout(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kSockSlots))
        self.o->slots_[kSockTimeout] = Value::integer(m.toInt32(arg(args, 0)));
    return Value();
}

} // namespace

void defineUrlStreamClasses(Machine& m, FlashClasses& c) {
    ClassObject* stream =
        m.defineClass("flash.net::URLStream", c.eventDispatcher, urlStreamConstruct, nullptr);
    Traits* t = stream->instanceTraits_;
    addSlotsOf(m, t, {"$bytes", "$connected"});
    traitMethod(m, t, "load", urlStreamLoad, 1);
    traitMethod(m, t, "close", urlStreamClose, 0);
    defineReads(m, t, std::make_index_sequence<std::size(kReads)>());
    accessorOf(m, t, "bytesAvailable", getAvailable, nullptr);
    accessorOf(m, t, "connected", getConnected, nullptr);
    accessorOf(m, t, "endian", getThrough<true>, setThrough<true>);
    accessorOf(m, t, "objectEncoding", getThrough<false>, setThrough<false>);

    ClassObject* progress = m.defineClass("flash.events::ProgressEvent", c.event, progressConstruct, nullptr);
    t = progress->instanceTraits_;
    addSlotsOf(m, t, {"$bytesLoaded", "$bytesTotal"});
    accessorOf(m, t, "bytesLoaded", progressGet<kProgLoaded>, progressSet<kProgLoaded>);
    accessorOf(m, t, "bytesTotal", progressGet<kProgTotal>, progressSet<kProgTotal>);
    constantsOf(m, progress, {{u"PROGRESS", "progress"}, {u"SOCKET_DATA", "socketData"}});

    for (bool xml : {false, true}) {
        ClassObject* socket = m.defineClass(xml ? "flash.net::XMLSocket" : "flash.net::Socket",
                                            c.eventDispatcher, socketConstruct, nullptr);
        t = socket->instanceTraits_;
        addSlotsOf(m, t, {"$timeout"});
        traitMethod(m, t, "connect", xml ? socketConnect<true> : socketConnect<false>, 2);
        traitMethod(m, t, "close", nothing, 0);
        traitMethod(m, t, "send", notConnected, 1);
        accessorOf(m, t, "connected", falseValue, nullptr);
        accessorOf(m, t, "timeout", getTimeout, setTimeout);
        if (xml)
            continue;
        accessorOf(m, t, "bytesAvailable", zeroValue, nullptr);
        accessorOf(m, t, "bytesPending", zeroValue, nullptr);
        traitMethod(m, t, "flush", notConnected, 0);
        for (const char* name : kReads)
            traitMethod(m, t, name, notConnected, 0);
        for (const char* name :
             {"writeByte", "writeBoolean", "writeShort", "writeInt", "writeUnsignedInt", "writeFloat",
              "writeDouble", "writeUTF", "writeUTFBytes", "writeMultiByte", "writeBytes", "writeObject"})
            traitMethod(m, t, name, notConnected, 1);
    }
}

} // namespace spoolmar::avm2::flash
