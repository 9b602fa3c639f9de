// flash.net.SharedObject.getLocal: a movie's named data kept between its runs, as AMF0 in a file of
// the player's own under the user's data folder ($XDG_DATA_HOME/spoolmar/shared-objects/, then the
// movie's own path, then the name). flush writes it, clear removes it; data changed since it was
// read or written is written when the movie is closed, as the reference player does. A movie read
// from bytes has no path and keeps its data for the run only.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/avm2/byte_array.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_net.h"
#include "engine/ecma/amf_source.h"
#include "engine/io/file_bytes.h"

namespace spoolmar::avm2::flash {

namespace {

namespace fs = std::filesystem;

// What one shared object may hold on disk: beyond it, flush writes nothing and says so.
constexpr size_t kMaxStoredBytes = 1u << 20;
// Names a movie may give its shared objects.
constexpr size_t kMaxNameLength = 200;

enum SharedSlot : uint32_t { kSoData, kSoName, kSoWritten, kSoSlots };

// The data as AMF0, or why it cannot be written.
ecma::AmfWriteOutcome amf0Of(Machine& m, Value data) {
    ByteArrayData d;
    d.objectEncoding_ = 0;
    ecma::AmfWriteOutcome out;
    try {
        writeAmfObject(m, d, data);
        out.bytes.assign(d.bytes_.begin(), d.bytes_.end());
    } catch (const ScriptThrow&) {
        m.thrown_ = Value();
        out.error = "it holds a value AMF does not keep";
    }
    return out;
}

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

Value soConstruct(Machine& m, Value self, std::span<const Value>) {
    if (hasSlots(self, kSoSlots)) {
        self.o->slots_[kSoData] = self.o->slots_[kSoName] = Value::null();
        self.o->slots_[kSoWritten] = newByteArray(m);
    }
    return self;
}

// The data as it was last read or written.
void noteWritten(Machine& m, Value so, std::vector<uint8_t> bytes) {
    if (ByteArrayData* d = byteArrayOf(so.o->slots_[kSoWritten]))
        d->bytes_ = std::move(bytes);
    (void)m;
}
bool changedSinceWritten(Machine& m, Value so) {
    const ByteArrayData* d = byteArrayOf(so.o->slots_[kSoWritten]);
    ecma::AmfWriteOutcome now = amf0Of(m, so.o->slots_[kSoData]);
    return !d || !now.error.empty() ||
           !std::equal(now.bytes.begin(), now.bytes.end(), d->bytes_.begin(), d->bytes_.end(),
                       [](char a, uint8_t b) { return uint8_t(a) == b; });
}
std::vector<uint8_t> bytesOf(const ecma::AmfWriteOutcome& out) {
    return std::vector<uint8_t>(out.bytes.begin(), out.bytes.end());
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
        if (bytes && !bytes->empty()) {
            ByteArrayData d;
            d.objectEncoding_ = 0;
            d.bytes_ = std::move(*bytes);
            // A damaged file gives empty data, as a missing one does.
            try {
                if (Value read = readAmfObject(m, d); read.isObject())
                    data = read;
            } catch (const ScriptThrow&) {
                m.thrown_ = Value();
            }
        }
    }
    so.o->slots_[kSoData] = data;
    noteWritten(m, so, bytesOf(amf0Of(m, data)));
    m.setProperty(objects, key, so);
    As3Movie::of(m).keepSharedObject(so);
    return so;
}

Value soData(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kSoSlots) ? self.o->slots_[kSoData] : Value::null();
}

Value flush(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value::null();
    As3Movie& mv = As3Movie::of(m);
    ecma::AmfWriteOutcome out = amf0Of(m, self.o->slots_[kSoData]);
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
    noteWritten(m, self, bytesOf(out));
    return m.str("flushed");
}

Value clear(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value();
    self.o->slots_[kSoData] = Value::object(m.newObject());
    noteWritten(m, self, bytesOf(amf0Of(m, self.o->slots_[kSoData])));
    const fs::path store = storeOf(As3Movie::of(m).services().moviePath(), m.toUtf8(self.o->slots_[kSoName]));
    std::error_code ec;
    if (!store.empty())
        fs::remove(store, ec);
    return Value();
}

Value size(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kSoSlots))
        return Value::integer(0);
    return Value::uinteger(uint32_t(amf0Of(m, self.o->slots_[kSoData]).bytes.size()));
}

Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

} // namespace

void As3Movie::flushSharedObjects() {
    RunningMovie r(this);
    for (uint32_t kept : sharedObjects_) {
        Value so = machine_->kept(kept);
        if (!hasSlots(so, kSoSlots))
            continue;
        runOutcome(inEntry([&] {
                       if (changedSinceWritten(*machine_, so))
                           flush(*machine_, so, {});
                   }),
                   "A shared object");
    }
}

void defineSharedObjectClass(Machine& m, FlashClasses& c) {
    ClassObject* so = m.defineClass("flash.net::SharedObject", c.eventDispatcher, soConstruct, nullptr);
    Traits* t = so->instanceTraits_;
    addSlotsOf(m, t, {"$data", "$name", "$written"});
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
