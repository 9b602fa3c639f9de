// flash.net.SharedObject.getLocal: a movie's named data kept between its runs, as AMF0 in a file of
// the player's own under the user's data folder ($XDG_DATA_HOME/spoolmar/shared-objects/, then the
// movie's own path, then the name). flush writes it, clear removes it; a movie read from bytes has
// no path and keeps its data for the run only.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_net.h"
#include "engine/ecma/amf0_reader.h"
#include "engine/ecma/amf0_writer.h"
#include "engine/io/file_bytes.h"

namespace spoolmar::avm2::flash {

namespace {

namespace fs = std::filesystem;

// What one shared object may hold on disk: beyond it, flush writes nothing and says so.
constexpr size_t kMaxStoredBytes = 1u << 20;
// Names a movie may give its shared objects.
constexpr size_t kMaxNameLength = 200;

enum SharedSlot : uint32_t { kSoData, kSoName, kSoSlots };

// What the AMF writer asks of the machine's values.
class AmfHost {
public:
    using Value = avm2::Value;
    explicit AmfHost(Machine& m) : m_(m) {}

    ecma::AmfKind kind(const Value& v) {
        switch (v.tag) {
        case Tag::Undefined:
            return ecma::AmfKind::undefined;
        case Tag::Null:
            return ecma::AmfKind::null;
        case Tag::Boolean:
            return ecma::AmfKind::boolean;
        case Tag::Int:
        case Tag::UInt:
            return ecma::AmfKind::integer;
        case Tag::Number:
            return ecma::AmfKind::number;
        case Tag::String:
            return ecma::AmfKind::string;
        case Tag::Object:
            break;
        default:
            return ecma::AmfKind::undefined;
        }
        if (v.o->kind() == ObjectKind::Array)
            return ecma::AmfKind::array;
        if (v.o->class_ && v.o->class_ == m_.builtins().date)
            return ecma::AmfKind::date;
        if (v.o->kind() == ObjectKind::Function || v.o->kind() == ObjectKind::Class)
            return ecma::AmfKind::undefined;
        return ecma::AmfKind::object;
    }
    bool boolean(const Value& v) { return v.b; }
    int32_t integer(const Value& v) { return m_.toInt32(v); }
    double number(const Value& v) { return m_.toNumber(v); }
    std::string text(const Value& v) { return m_.toUtf8(v); }
    double date(const Value& v) { return m_.toNumber(v); }
    const void* identity(const Value& v) { return v.o; }
    uint32_t denseLength(const Value& v) {
        return uint32_t(static_cast<ArrayObject*>(v.o)->elements_.size());
    }
    Value element(const Value& v, uint32_t i) { return static_cast<ArrayObject*>(v.o)->elements_[i]; }
    std::vector<std::string> namedKeys(const Value& v) { return dynamicKeys(v); }
    Value get(const Value& v, const std::string& name) {
        return m_.getProperty(v, m_.publicName(m_.intern(name)));
    }
    std::string className(const Value&) { return {}; }
    std::vector<std::string> sealedNames(const Value&) { return {}; }
    bool dynamic(const Value&) { return true; }
    std::vector<std::string> dynamicKeys(const Value& v) {
        std::vector<std::string> keys;
        for (const auto& e : v.o->dyn().entries())
            if (e.live_ && e.enumerable_)
                keys.push_back(utf16ToUtf8(e.key_));
        return keys;
    }
    ecma::AmfVectorKind vectorKind(const Value&) { return ecma::AmfVectorKind::object; }
    bool vectorFixed(const Value&) { return false; }
    std::string vectorTypeName(const Value&) { return {}; }
    std::vector<std::pair<Value, Value>> entries(const Value&) { return {}; }
    bool weakKeys(const Value&) { return false; }

private:
    Machine& m_;
};

// Builds the machine's values from what the AMF reader hands it.
class AmfValues : public ecma::AmfBuilder {
public:
    explicit AmfValues(Machine& m) : m_(m) {}
    Value result() const { return result_; }

    void undefinedValue() override { put(Value()); }
    void nullValue() override { put(Value::null()); }
    void booleanValue(bool v) override { put(Value::boolean(v)); }
    void integerValue(int32_t v) override { put(Value::integer(v)); }
    void unsignedValue(uint32_t v) override { put(Value::uinteger(v)); }
    void numberValue(double v) override { put(Value::number(v)); }
    void stringValue(std::string text) override { put(m_.str(text)); }
    void dateValue(double time) override {
        std::vector<Value> a{Value::number(time)};
        put(m_.construct(Value::object(m_.builtins().date), a));
    }
    void xmlValue(std::string text, bool) override { put(m_.str(text)); }
    void byteArrayValue(std::string bytes) override { put(m_.str(bytes)); }
    void beginObject(std::string) override { open(Value::object(m_.newObject())); }
    void memberName(std::string name) override {
        if (!stack_.empty()) {
            stack_.back().name = std::move(name);
            stack_.back().named = true;
        }
    }
    void endObject() override { close(); }
    void beginArray(uint32_t) override { open(Value::object(m_.newArray())); }
    void endArray() override { close(); }
    void beginVector(ecma::AmfVectorKind, uint32_t, bool, std::string) override {
        open(Value::object(m_.newArray()));
    }
    void endVector() override { close(); }
    void beginDictionary(uint32_t, bool) override {
        open(Value::object(m_.newObject()));
        stack_.back().dictionary = true;
    }
    void endDictionary() override { close(); }
    void reference(uint32_t index) override { put(index < refs_.size() ? refs_[index] : Value::null()); }

private:
    struct Open {
        Value container;
        std::string name;
        bool named = false, dictionary = false, keyNext = true;
        uint32_t next = 0;
        Value key;
    };
    void open(Value v) {
        refs_.push_back(v);
        Machine::TempRoot keep(m_, v);
        put(v);
        Open frame;
        frame.container = v;
        stack_.push_back(std::move(frame));
    }
    void close() {
        if (!stack_.empty())
            stack_.pop_back();
    }
    void put(Value v) {
        if (stack_.empty()) {
            result_ = v;
            return;
        }
        Open& top = stack_.back();
        if (top.dictionary) {
            // Keys and values alternate; a key is taken by its text.
            if (top.keyNext)
                top.key = v;
            else
                m_.setProperty(top.container, m_.publicName(m_.toString(top.key)), v);
            top.keyNext = !top.keyNext;
            return;
        }
        if (top.named) {
            m_.setProperty(top.container, m_.publicName(m_.intern(top.name)), v);
            top.named = false;
        } else if (top.container.o->kind() == ObjectKind::Array) {
            auto& elements = static_cast<ArrayObject*>(top.container.o)->elements_;
            if (top.next < 1000000)
                elements.resize(std::max<size_t>(elements.size(), top.next + 1));
            if (top.next < elements.size())
                elements[top.next] = v;
            ++top.next;
        }
    }

    Machine& m_;
    Value result_;
    std::vector<Open> stack_;
    std::vector<Value> refs_;
};

// A name a movie may give a shared object: letters, digits and "_-.", no "..".
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

// Where the shared object of this movie and name lives; empty when the movie has no file.
fs::path storeOf(const std::string& moviePath, const std::string& name) {
    if (moviePath.empty())
        return {};
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        data = fs::path(home) / ".local" / "share";
    else
        return {};
    std::error_code ec;
    const fs::path movie = fs::weakly_canonical(fs::absolute(moviePath, ec), ec);
    if (ec)
        return {};
    return data / "spoolmar" / "shared-objects" / movie.relative_path() / (name + ".amf");
}

Value soConstruct(Machine&, Value self, std::span<const Value>) {
    if (hasSlots(self, kSoSlots))
        self.o->slots_[kSoData] = self.o->slots_[kSoName] = Value::null();
    return self;
}

Value getLocal(Machine& m, Value cls, std::span<const Value> args) {
    const std::string name = textArg(m, args, 0);
    if (!plainName(name))
        m.throwError(m.builtins().error, "Error #2134: Cannot create SharedObject.", 2134);
    // One object a name, for the run.
    static constexpr const char16_t* kKept = u"$objects";
    if (!cls.isObject())
        return Value::null();
    Value* kept = cls.o->dyn().find(kKept);
    if (!kept) {
        cls.o->dyn().set(kKept, Value::object(m.newObject()), false);
        kept = cls.o->dyn().find(kKept);
    }
    Value objects = *kept;
    const Name key = m.publicName(m.intern(name));
    if (Value found = m.getProperty(objects, key); found.isObject())
        return found;
    Value so = m.construct(cls, {});
    if (!hasSlots(so, kSoSlots))
        return so;
    Machine::TempRoot keep(m, so);
    so.o->slots_[kSoName] = m.str(name);
    Value data = Value::object(m.newObject());
    const fs::path store = storeOf(As3Movie::of(m).services().moviePath(), name);
    if (!store.empty()) {
        auto bytes = readRegularFile(store.string(), kMaxStoredBytes);
        if (bytes) {
            ecma::AmfInput input(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            ecma::Amf0Reader reader(input);
            AmfValues values(m);
            if (!reader.read(values) && values.result().isObject())
                data = values.result();
        }
    }
    so.o->slots_[kSoData] = data;
    m.setProperty(objects, key, so);
    return so;
}

Value soData(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kSoSlots) ? self.o->slots_[kSoData] : Value::null();
}

Value flush(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value::null();
    As3Movie& mv = As3Movie::of(m);
    AmfHost host(m);
    ecma::AmfWriteOutcome out = ecma::writeAmf0(host, self.o->slots_[kSoData]);
    const std::string name = m.toUtf8(self.o->slots_[kSoName]);
    const fs::path store = storeOf(mv.services().moviePath(), name);
    if (store.empty())
        return m.str("flushed"); // nowhere to keep it: it lasts for the run
    if (!out.error.empty() || out.bytes.size() > kMaxStoredBytes) {
        mv.notice("The movie's shared object \"" + name + "\" was not kept: " +
                  (out.error.empty() ? "it holds more than this player keeps" : out.error));
        return m.str("pending");
    }
    std::error_code ec;
    fs::create_directories(store.parent_path(), ec);
    // Written beside, then moved over the old copy, so a failed write leaves the old one.
    const fs::path partial = store.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(out.bytes.data(), std::streamsize(out.bytes.size()));
        if (!file)
            ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec)
        fs::rename(partial, store, ec);
    if (ec) {
        fs::remove(partial, ec);
        mv.notice("The movie's shared object \"" + name + "\" could not be written");
        return m.str("pending");
    }
    return m.str("flushed");
}

Value clear(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value();
    self.o->slots_[kSoData] = Value::object(m.newObject());
    const fs::path store = storeOf(As3Movie::of(m).services().moviePath(), m.toUtf8(self.o->slots_[kSoName]));
    std::error_code ec;
    if (!store.empty())
        fs::remove(store, ec);
    return Value();
}

Value size(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value::integer(0);
    AmfHost host(m);
    return Value::uinteger(uint32_t(ecma::writeAmf0(host, self.o->slots_[kSoData]).bytes.size()));
}

Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

} // namespace

void defineSharedObjectClass(Machine& m, FlashClasses& c) {
    ClassObject* so = m.defineClass("flash.net::SharedObject", c.eventDispatcher, soConstruct, nullptr);
    Traits* t = so->instanceTraits_;
    addSlotsOf(m, t, {"$data", "$name"});
    accessorOf(m, t, "data", soData, nullptr);
    accessorOf(m, t, "size", size, nullptr);
    traitMethod(m, t, "flush", flush, 0);
    traitMethod(m, t, "clear", clear, 0);
    traitMethod(m, t, "close", nothing, 0);
    traitMethod(m, t, "setProperty", nothing, 2);
    m.defineMethod(so, "getLocal", getLocal, 1);
    ClassObject* status =
        m.defineClass("flash.net::SharedObjectFlushStatus", m.builtins().object, nullptr, nullptr);
    constantsOf(m, status, {{u"FLUSHED", "flushed"}, {u"PENDING", "pending"}});
}

} // namespace spoolmar::avm2::flash
