// flash.system, flash.external and flash.ui.Mouse as a desktop player on Linux answers them:
// Capabilities, System, ApplicationDomain (the movie's definitions), Security calls accepted and
// doing nothing, ExternalInterface not available, the pointer shown or hidden.
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}
Value isFalse(Machine&, Value, std::span<const Value>) {
    return Value::boolean(false);
}
Value isNull(Machine&, Value, std::span<const Value>) {
    return Value::null();
}

// The definition a dotted name ("a.b.C" or "a.b::C") names (running the script defining it), or
// undefined.
Value definitionOf(Machine& m, std::string dotted) {
    if (size_t colons = dotted.find("::"); colons != std::string::npos)
        dotted = dotted.substr(0, colons) + "." + dotted.substr(colons + 2);
    const size_t dot = dotted.rfind('.');
    Name n;
    n.name_ = m.intern(dot == std::string::npos ? dotted : dotted.substr(dot + 1));
    n.single_ = dot == std::string::npos ? m.publicNs()
                                         : m.internNs(NsKind::Package, m.intern(dotted.substr(0, dot)));
    n.ns_ = &n.single_;
    n.nsCount_ = 1;
    Object* holder = m.findDefinition(n);
    return holder ? m.getProperty(Value::object(holder), n) : Value();
}

Value getDefinition(Machine& m, Value, std::span<const Value> args) {
    const std::string name = textArg(m, args, 0);
    Value found = definitionOf(m, name);
    if (found.isUndefined())
        m.throwError(m.builtins().referenceError, "Error #1065: Variable " + name + " is not defined.", 1065);
    return found;
}
Value hasDefinition(Machine& m, Value, std::span<const Value> args) {
    return Value::boolean(!definitionOf(m, textArg(m, args, 0)).isUndefined());
}

// One ApplicationDomain stands for the movie's definitions.
Value currentDomain(Machine& m, Value self, std::span<const Value>) {
    static constexpr const char16_t* kKey = u"$current";
    if (!self.isObject())
        return Value::null();
    if (Value* kept = self.o->dyn().find(kKey))
        return *kept;
    Value domain = m.construct(self, {});
    self.o->dyn().set(kKey, domain, false);
    return domain;
}

// System.gc(): the player collects once the running scripts are done.
Value collectLater(Machine& m, Value, std::span<const Value>) {
    As3Movie::of(m).askCollect();
    return Value();
}

Value totalMemory(Machine&, Value, std::span<const Value>) {
    // What a small player reports; scripts use it for display and thresholds.
    return Value::uinteger(16u << 20);
}

// The clipboard takes at most this much of what a movie puts there.
constexpr size_t kMaxClipboardChars = 1u << 20;

Value setClipboard(Machine& m, Value, std::span<const Value> args) {
    std::string text = textArg(m, args, 0);
    if (text.size() > kMaxClipboardChars)
        text.resize(kMaxClipboardChars);
    As3Movie::of(m).services().setClipboard(std::move(text));
    return Value();
}

template <bool Shown> Value setMouse(Machine& m, Value, std::span<const Value>) {
    As3Movie::of(m).services().setMouseShown(Shown);
    return Value();
}

template <const char* Text> Value text(Machine& m, Value, std::span<const Value>) {
    return m.str(Text);
}
template <bool B> Value flag(Machine&, Value, std::span<const Value>) {
    return Value::boolean(B);
}
template <int N> Value integer(Machine&, Value, std::span<const Value>) {
    return Value::integer(N);
}

constexpr char kOs[] = "Linux";
constexpr char kPlayerType[] = "StandAlone";
constexpr char kVersion[] = "LNX 10,3,0,0";
constexpr char kManufacturer[] = "Adobe Linux";
constexpr char kLanguage[] = "en";
constexpr char kCpu[] = "x86";
constexpr char kEmpty[] = "";
constexpr char kSandbox[] = "localTrusted";
constexpr char kColor[] = "color";
constexpr char kPixelAspect[] = "1";

void statics(Machine& m, ClassObject* c, std::initializer_list<std::pair<const char*, NativeFn>> getters) {
    for (const auto& [name, fn] : getters)
        m.defineGetter(c->traits_, name, fn);
}

} // namespace

void defineSystemClasses(Machine& m, FlashClasses& c) {
    ClassObject* external =
        m.defineClass("flash.external::ExternalInterface", m.builtins().object, nullptr, nullptr);
    statics(m, external, {{"available", isFalse}, {"objectID", isNull}, {"marshallExceptions", isFalse}});
    m.defineSetter(external->traits_, "marshallExceptions", nothing);
    m.defineMethod(external, "call", isNull, 1);
    m.defineMethod(external, "addCallback", nothing, 2);

    ClassObject* caps = m.defineClass("flash.system::Capabilities", m.builtins().object, nullptr, nullptr);
    statics(m, caps,
            {{"os", text<kOs>},
             {"playerType", text<kPlayerType>},
             {"version", text<kVersion>},
             {"manufacturer", text<kManufacturer>},
             {"language", text<kLanguage>},
             {"cpuArchitecture", text<kCpu>},
             {"serverString", text<kEmpty>},
             {"screenColor", text<kColor>},
             {"pixelAspectRatio", text<kPixelAspect>},
             {"screenResolutionX", integer<1920>},
             {"screenResolutionY", integer<1080>},
             {"screenDPI", integer<72>},
             {"isDebugger", flag<false>},
             {"isEmbeddedInAcrobat", flag<false>},
             {"localFileReadDisable", flag<false>},
             {"hasAudio", flag<true>},
             {"hasMP3", flag<true>},
             {"hasAudioEncoder", flag<false>},
             {"hasVideoEncoder", flag<false>},
             {"hasStreamingAudio", flag<true>},
             {"hasStreamingVideo", flag<true>},
             {"hasEmbeddedVideo", flag<true>},
             {"hasPrinting", flag<false>},
             {"hasIME", flag<true>},
             {"hasTLS", flag<false>},
             {"hasAccessibility", flag<false>},
             {"avHardwareDisable", flag<true>},
             {"supports32BitProcesses", flag<false>},
             {"supports64BitProcesses", flag<true>}});

    ClassObject* system = m.defineClass("flash.system::System", m.builtins().object, nullptr, nullptr);
    statics(m, system, {{"totalMemory", totalMemory}, {"privateMemory", totalMemory}});
    m.defineMethod(system, "setClipboard", setClipboard, 1);
    m.defineMethod(system, "gc", collectLater, 0);
    for (const char* name : {"pause", "resume", "exit", "disposeXML"})
        m.defineMethod(system, name, nothing, 0);

    ClassObject* domain =
        m.defineClass("flash.system::ApplicationDomain", m.builtins().object, nullptr, nullptr);
    statics(m, domain, {{"currentDomain", currentDomain}});
    traitMethod(m, domain->instanceTraits_, "getDefinition", getDefinition, 1);
    traitMethod(m, domain->instanceTraits_, "hasDefinition", hasDefinition, 1);
    m.defineClass("flash.system::LoaderContext", m.builtins().object, nullptr, nullptr);
    m.defineClass("flash.system::SecurityDomain", m.builtins().object, nullptr, nullptr);

    ClassObject* security = m.defineClass("flash.system::Security", m.builtins().object, nullptr, nullptr);
    for (const char* name : {"allowDomain", "allowInsecureDomain", "loadPolicyFile", "showSettings"})
        m.defineMethod(security, name, nothing, 0);
    statics(m, security, {{"sandboxType", text<kSandbox>}});
    constantsOf(m, security,
                {{u"LOCAL_TRUSTED", "localTrusted"},
                 {u"LOCAL_WITH_FILE", "localWithFile"},
                 {u"LOCAL_WITH_NETWORK", "localWithNetwork"},
                 {u"REMOTE", "remote"}});

    ClassObject* mouse = m.defineClass("flash.ui::Mouse", m.builtins().object, nullptr, nullptr);
    m.defineMethod(mouse, "hide", setMouse<false>, 0);
    m.defineMethod(mouse, "show", setMouse<true>, 0);
    (void)c;
}

} // namespace spoolmar::avm2::flash
