// flash.net: URLRequest and URLVariables as scripts make them; URLLoader reading a local file under
// the movie's folder as text, bytes or variables, its COMPLETE or IO_ERROR on the next tick;
// navigateToURL and sendToURL refused with the player's line.
#include "engine/avm2/flash/flash_net.h"

#include "engine/avm2/byte_array.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/ecma/escape_coding.h"
#include "engine/script/url_policy.h"

namespace spoolmar::avm2::flash {

namespace {

enum RequestSlot : uint32_t { kReqUrl, kReqMethod, kReqData, kReqContentType, kReqSlots };
enum LoaderSlot : uint32_t { kUlData, kUlFormat, kUlLoaded, kUlTotal, kUlSlots };
enum IoSlot : uint32_t { kIoText = kEvSlots, kIoSlots };

// --- URLRequest ---

Value requestConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kReqSlots)) {
        auto& s = self.o->slots_;
        s[kReqUrl] = arg(args, 0).isNullish() ? Value::null() : Value::string(m.toString(args[0]));
        s[kReqMethod] = m.str("GET");
        s[kReqData] = Value::null();
        s[kReqContentType] = m.str("application/x-www-form-urlencoded");
    }
    return self;
}
template <uint32_t Slot> Value requestGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kReqSlots) ? self.o->slots_[Slot] : Value::null();
}
template <uint32_t Slot> Value requestSet(Machine&, Value self, std::span<const Value> args) {
    if (hasSlots(self, kReqSlots))
        self.o->slots_[Slot] = arg(args, 0);
    return Value();
}

// --- URLVariables ---

Value variablesConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!arg(args, 0).isNullish())
        decodeVariables(m, self, m.toUtf8(args[0]));
    return self;
}
Value variablesDecode(Machine& m, Value self, std::span<const Value> args) {
    decodeVariables(m, self, textArg(m, args, 0));
    return Value();
}
Value variablesToString(Machine& m, Value self, std::span<const Value>) {
    std::string out;
    if (self.isObject())
        for (const auto& e : self.o->dyn().entries()) {
            if (!e.live_ || !e.enumerable_)
                continue;
            if (!out.empty())
                out += '&';
            out += ecma::escapeText(utf16ToUtf8(e.key_)) + "=" + ecma::escapeText(m.toUtf8(e.value_));
        }
    return m.str(out);
}

// --- URLLoader ---

Value loaderConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kUlSlots)) {
        auto& s = self.o->slots_;
        s[kUlData] = Value();
        s[kUlFormat] = m.str("text");
        s[kUlLoaded] = s[kUlTotal] = Value::integer(0);
    }
    if (!arg(args, 0).isNullish())
        m.callProperty(self, m.publicName(m.intern("load")), args.subspan(0, 1));
    return self;
}

Value urlLoad(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kUlSlots))
        return Value();
    As3Movie& mv = As3Movie::of(m);
    const std::string url = requestUrl(m, arg(args, 0));
    auto bytes = mv.services().readLocal("URLLoader.load", url);
    if (!bytes) {
        mv.notice(bytes.error());
        sendLater(m, self, ioErrorEvent(m, "Error #2032: Stream Error. URL: " + url));
        return Value();
    }
    auto& s = self.o->slots_;
    const std::string format = m.toUtf8(s[kUlFormat]);
    std::string text(bytes->begin(), bytes->end());
    if (format == "variables") {
        Value vars = m.construct(mv.findClass("flash.net.URLVariables"), {});
        decodeVariables(m, vars, text);
        s[kUlData] = vars;
    } else if (format == "binary") {
        Value array = newByteArray(m);
        if (ByteArrayData* d = byteArrayOf(array))
            d->bytes_ = *bytes;
        s[kUlData] = array;
    } else {
        s[kUlData] = m.str(text);
    }
    s[kUlLoaded] = s[kUlTotal] = Value::uinteger(uint32_t(bytes->size()));
    sendLater(m, self, m.construct(Value::object(mv.classes().event), std::vector<Value>{m.str("complete")}));
    return Value();
}
template <uint32_t Slot> Value loaderGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kUlSlots) ? self.o->slots_[Slot] : Value();
}
Value setFormat(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kUlSlots))
        self.o->slots_[kUlFormat] = Value::string(m.toString(arg(args, 0)));
    return Value();
}
Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

// --- The outside world ---

Value refuseUrl(Machine& m, const char* what, std::span<const Value> args) {
    const std::string url = requestUrl(m, arg(args, 0));
    // The line the player says of any page a movie asks to open.
    std::string line = script::decideUrl("getURL", url, textArg(m, args, 1), "").message;
    if (size_t at = line.find("getURL("); at != std::string::npos)
        line.replace(at, 6, what);
    As3Movie::of(m).notice(line);
    return Value();
}
Value navigateToUrl(Machine& m, Value, std::span<const Value> args) {
    return refuseUrl(m, "navigateToURL", args);
}
Value sendToUrl(Machine& m, Value, std::span<const Value> args) {
    return refuseUrl(m, "sendToURL", args);
}

// --- IOErrorEvent ---

Value ioConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kIoSlots))
        return self;
    auto& s = self.o->slots_;
    s[kEvType] = Value::string(m.toString(arg(args, 0)));
    s[kEvBubbles] = Value::boolean(toBoolean(arg(args, 1)));
    s[kEvCancelable] = Value::boolean(toBoolean(arg(args, 2)));
    s[kEvTarget] = s[kEvCurrentTarget] = Value::null();
    s[kEvPhase] = Value::integer(2);
    s[kIoText] = m.str(textArg(m, args, 3));
    return self;
}
Value ioText(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kIoSlots) ? self.o->slots_[kIoText] : Value();
}

} // namespace

std::string requestUrl(Machine& m, Value request) {
    if (hasSlots(request, kReqSlots) && request.o->class_ &&
        request.o->class_->name_ == std::string_view("flash.net::URLRequest"))
        return request.o->slots_[kReqUrl].isNullish() ? std::string() : m.toUtf8(request.o->slots_[kReqUrl]);
    return request.isNullish() ? std::string() : m.toUtf8(request);
}

void sendLater(Machine& m, Value target, Value event) {
    As3Movie::of(m).services().later(m.keep(target), m.keep(event));
}

Value ioErrorEvent(Machine& m, const std::string& text) {
    std::vector<Value> a{m.str("ioError"), Value::boolean(false), Value::boolean(false), m.str(text)};
    return m.construct(Value::object(As3Movie::of(m).classes().ioErrorEvent), a);
}

void decodeVariables(Machine& m, Value target, const std::string& text) {
    if (!target.isObject())
        return;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(at, end - at);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string name = ecma::unescapeText(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? "" : ecma::unescapeText(pair.substr(eq + 1));
            m.setProperty(target, m.publicName(m.intern(name)), m.str(value));
        }
        at = end + 1;
    }
}

void defineNetClasses(Machine& m, FlashClasses& c) {
    ClassObject* request =
        m.defineClass("flash.net::URLRequest", m.builtins().object, requestConstruct, nullptr);
    Traits* t = request->instanceTraits_;
    addSlotsOf(m, t, {"$url", "$method", "$data", "$contentType"});
    accessorOf(m, t, "url", requestGet<kReqUrl>, requestSet<kReqUrl>);
    accessorOf(m, t, "method", requestGet<kReqMethod>, requestSet<kReqMethod>);
    accessorOf(m, t, "data", requestGet<kReqData>, requestSet<kReqData>);
    accessorOf(m, t, "contentType", requestGet<kReqContentType>, requestSet<kReqContentType>);
    ClassObject* method = m.defineClass("flash.net::URLRequestMethod", m.builtins().object, nullptr, nullptr);
    constantsOf(m, method, {{u"GET", "GET"}, {u"POST", "POST"}});

    ClassObject* vars =
        m.defineClass("flash.net::URLVariables", m.builtins().object, variablesConstruct, nullptr);
    traitMethod(m, vars->instanceTraits_, "decode", variablesDecode, 1);
    traitMethod(m, vars->instanceTraits_, "toString", variablesToString, 0);

    ClassObject* loader = m.defineClass("flash.net::URLLoader", c.eventDispatcher, loaderConstruct, nullptr);
    t = loader->instanceTraits_;
    addSlotsOf(m, t, {"$data", "$dataFormat", "$bytesLoaded", "$bytesTotal"});
    traitMethod(m, t, "load", urlLoad, 1);
    traitMethod(m, t, "close", nothing, 0);
    accessorOf(m, t, "data", loaderGet<kUlData>, nullptr);
    accessorOf(m, t, "dataFormat", loaderGet<kUlFormat>, setFormat);
    accessorOf(m, t, "bytesLoaded", loaderGet<kUlLoaded>, nullptr);
    accessorOf(m, t, "bytesTotal", loaderGet<kUlTotal>, nullptr);
    ClassObject* format =
        m.defineClass("flash.net::URLLoaderDataFormat", m.builtins().object, nullptr, nullptr);
    constantsOf(m, format, {{u"TEXT", "text"}, {u"BINARY", "binary"}, {u"VARIABLES", "variables"}});

    m.defineGlobal("flash.net::navigateToURL", Value::object(m.newNative("navigateToURL", navigateToUrl, 1)));
    m.defineGlobal("flash.net::sendToURL", Value::object(m.newNative("sendToURL", sendToUrl, 1)));

    c.ioErrorEvent = m.defineClass("flash.events::IOErrorEvent", c.event, ioConstruct, nullptr);
    addSlotsOf(m, c.ioErrorEvent->instanceTraits_, {"$text"});
    accessorOf(m, c.ioErrorEvent->instanceTraits_, "text", ioText, nullptr);
    constantsOf(m, c.ioErrorEvent, {{u"IO_ERROR", "ioError"}});
    ClassObject* security = m.defineClass("flash.events::SecurityErrorEvent", c.event, ioConstruct, nullptr);
    addSlotsOf(m, security->instanceTraits_, {"$text"});
    accessorOf(m, security->instanceTraits_, "text", ioText, nullptr);
    constantsOf(m, security, {{u"SECURITY_ERROR", "securityError"}});

    defineLoaderClasses(m, c);
    defineSharedObjectClass(m, c);
    defineUrlStreamClasses(m, c);
}

} // namespace spoolmar::avm2::flash
