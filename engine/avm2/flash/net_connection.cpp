// flash.net.NetConnection for local playing only: connect(null) connects at once (NET_STATUS
// NetConnection.Connect.Success); a connection anywhere else is refused, the player saying so once,
// and the movie hears NetConnection.Connect.Failed. flash.events.NetStatusEvent carries the info.
#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_streams.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

enum ConnectionSlot : uint32_t { kConnConnected, kConnUri, kConnClient, kConnSlots };
// NetStatusEvent's, after the Event's.
enum StatusSlot : uint32_t { kStatusInfo = kEvSlots, kStatusSlots };
// Characters of a refused address the line repeats (a longer one is cut there).
constexpr size_t kMaxQuotedUrl = 200;

Object* connection(Machine& m, Value self) {
    if (!self.isObject() || self.o->slots_.size() < kConnSlots)
        m.throwError(m.builtins().typeError, "Not a NetConnection.", 1034);
    return self.o;
}

Value connectionConstruct(Machine& m, Value self, std::span<const Value>) {
    Object* o = connection(m, self);
    o->slots_[kConnConnected] = Value::boolean(false);
    o->slots_[kConnUri] = Value::null();
    o->slots_[kConnClient] = self;
    return self;
}

void status(Machine& m, Value target, const char* code, const char* level) {
    sendNetStatus(m, target, code, level);
}

Value connect(Machine& m, Value self, std::span<const Value> args) {
    Object* o = connection(m, self);
    const Value to = arg(args, 0);
    if (to.isNullish()) {
        o->slots_[kConnConnected] = Value::boolean(true);
        o->slots_[kConnUri] = m.str("null");
        status(m, self, "NetConnection.Connect.Success", "status");
        return Value();
    }
    const std::string url = m.toUtf8(to).substr(0, kMaxQuotedUrl);
    As3Movie::of(m).sayOnce("The movie asked NetConnection.connect(\"" + url +
                            "\"); this player makes no network connections, nothing was done");
    o->slots_[kConnConnected] = Value::boolean(false);
    status(m, self, "NetConnection.Connect.Failed", "error");
    return Value();
}

Value close(Machine& m, Value self, std::span<const Value>) {
    Object* o = connection(m, self);
    if (o->slots_[kConnConnected].tag == Tag::Boolean && o->slots_[kConnConnected].b) {
        o->slots_[kConnConnected] = Value::boolean(false);
        status(m, self, "NetConnection.Connect.Closed", "status");
    }
    return Value();
}

template <uint32_t Slot> Value getSlot(Machine& m, Value self, std::span<const Value>) {
    return connection(m, self)->slots_[Slot];
}
Value setClient(Machine& m, Value self, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (!v.isObject())
        m.throwError(m.builtins().typeError, "Parameter client must be non-null.", 2004);
    connection(m, self)->slots_[kConnClient] = v;
    return Value();
}

Value statusConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (self.isObject() && self.o->slots_.size() >= kStatusSlots)
        self.o->slots_[kStatusInfo] = args.size() > 3 ? args[3] : Value::null();
    return self;
}
Value getInfo(Machine&, Value self, std::span<const Value>) {
    return self.isObject() && self.o->slots_.size() >= kStatusSlots ? self.o->slots_[kStatusInfo]
                                                                    : Value::null();
}

} // namespace

void defineNetConnection(Machine& m, FlashClasses& c) {
    c.netConnection =
        m.defineClass("flash.net::NetConnection", c.eventDispatcher, connectionConstruct, nullptr);
    Traits* t = c.netConnection->instanceTraits_;
    addSlotsOf(m, t, {"$connected", "$uri", "$client"});
    traitMethod(m, t, "connect", connect, 1);
    traitMethod(m, t, "close", close, 0);
    m.defineGetter(t, "connected", getSlot<kConnConnected>);
    m.defineGetter(t, "uri", getSlot<kConnUri>);
    m.defineGetter(t, "client", getSlot<kConnClient>);
    m.defineSetter(t, "client", setClient);

    c.netStatusEvent = m.defineClass("flash.events::NetStatusEvent", c.event, statusConstruct, nullptr);
    t = c.netStatusEvent->instanceTraits_;
    addSlotsOf(m, t, {"$info"});
    m.defineGetter(t, "info", getInfo);
    c.netStatusEvent->dyn().set(u"NET_STATUS", m.str("netStatus"), false);

    defineStreamClasses(m, c);
    defineDeviceClasses(m, c);
}

} // namespace spoolmar::avm2::flash
