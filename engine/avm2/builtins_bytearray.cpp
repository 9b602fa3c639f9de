// flash.utils.ByteArray's methods and properties, its [] access to single bytes, compress and
// uncompress, and the flash.errors classes its failures throw.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/avm2/builtins.h"
#include "engine/avm2/byte_array.h"
#include "engine/avm2/byte_compress.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"

namespace spoolmar::avm2 {
namespace {

[[noreturn]] void throwNamed(Machine& m, ClassObject* cls, const char* name, const std::string& message,
                             int id) {
    Object* e = m.newError(cls, "Error #" + std::to_string(id) + ": " + message, id);
    if (e->slots_.size() >= 3)
        e->slots_[1] = m.str(name);
    m.throwValue(Value::object(e));
}

ByteArrayData& self(Machine& m, Value v) {
    ByteArrayData* d = byteArrayOf(v);
    if (!d)
        m.throwError(m.builtins().typeError, "A ByteArray method was called on something that is not one.",
                     1034);
    return *d;
}

template <class T> T readNumber(Machine& m, ByteArrayData& d) {
    const uint8_t* p = readAt(m, d, sizeof(T));
    uint8_t b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    if (d.littleEndian_ != (std::endian::native == std::endian::little))
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

template <class T> void writeNumber(Machine& m, ByteArrayData& d, T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if (d.littleEndian_ != (std::endian::native == std::endian::little))
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(writeAt(m, d, sizeof(T)), b, sizeof(T));
}

Value str16(Machine& m, std::u16string s) {
    return Value::string(m.newString(std::move(s)));
}

bool isLatin1(Machine& m, Value charset) {
    std::string c = m.toUtf8(charset);
    for (char& ch : c)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return c == "iso-8859-1" || c == "latin1" || c == "us-ascii" || c == "windows-1252";
}

// UTF-8 text up to `n` bytes, ending early at a NUL as the player's does; a leading BOM is skipped.
std::u16string utf8Text(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    size_t skip = len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p) + skip, len - skip));
}

Value readByte(Machine& m, Value s, std::span<const Value>) {
    return Value::integer(int8_t(*readAt(m, self(m, s), 1)));
}
Value readUnsignedByte(Machine& m, Value s, std::span<const Value>) {
    return Value::integer(*readAt(m, self(m, s), 1));
}
Value readBoolean(Machine& m, Value s, std::span<const Value>) {
    return Value::boolean(*readAt(m, self(m, s), 1) != 0);
}
Value readShort(Machine& m, Value s, std::span<const Value>) {
    return Value::integer(readNumber<int16_t>(m, self(m, s)));
}
Value readUnsignedShort(Machine& m, Value s, std::span<const Value>) {
    return Value::integer(readNumber<uint16_t>(m, self(m, s)));
}
Value readInt(Machine& m, Value s, std::span<const Value>) {
    return Value::integer(readNumber<int32_t>(m, self(m, s)));
}
Value readUnsignedInt(Machine& m, Value s, std::span<const Value>) {
    return Value::uinteger(readNumber<uint32_t>(m, self(m, s)));
}
Value readFloat(Machine& m, Value s, std::span<const Value>) {
    return Value::number(readNumber<float>(m, self(m, s)));
}
Value readDouble(Machine& m, Value s, std::span<const Value>) {
    return Value::number(readNumber<double>(m, self(m, s)));
}
Value readUTF(Machine& m, Value s, std::span<const Value>) {
    ByteArrayData& d = self(m, s);
    uint16_t n = readNumber<uint16_t>(m, d);
    return str16(m, utf8Text(readAt(m, d, n), n));
}
Value readUTFBytes(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    size_t n = m.toUInt32(arg(args, 0));
    return str16(m, utf8Text(readAt(m, d, n), n));
}
Value readMultiByte(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    size_t n = m.toUInt32(arg(args, 0));
    const uint8_t* p = readAt(m, d, n);
    if (!isLatin1(m, arg(args, 1)))
        return str16(m, utf8Text(p, n));
    std::u16string out;
    for (size_t i = 0; i < n && p[i]; ++i)
        out += char16_t(p[i]);
    return str16(m, std::move(out));
}
// readBytes(into, offset = 0, length = 0: all that is left).
Value readBytes(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    ByteArrayData& into = self(m, arg(args, 0));
    size_t offset = m.toUInt32(arg(args, 1));
    size_t n = m.toUInt32(arg(args, 2));
    if (n == 0)
        n = d.position_ < d.bytes_.size() ? d.bytes_.size() - d.position_ : 0;
    const uint8_t* p = readAt(m, d, n);
    std::vector<uint8_t> copy(p, p + n); // `into` may be this array
    if (offset + n > kMaxByteArrayBytes)
        m.stop("a ByteArray grew past " + std::to_string(kMaxByteArrayBytes >> 20) + " MB");
    if (into.bytes_.size() < offset + n) {
        m.heap().noteGrowth(offset + n - into.bytes_.size());
        into.bytes_.resize(offset + n);
    }
    std::copy(copy.begin(), copy.end(), into.bytes_.begin() + std::ptrdiff_t(offset));
    return Value();
}

Value writeByte(Machine& m, Value s, std::span<const Value> args) {
    *writeAt(m, self(m, s), 1) = uint8_t(m.toInt32(arg(args, 0)));
    return Value();
}
Value writeBoolean(Machine& m, Value s, std::span<const Value> args) {
    Value v = arg(args, 0);
    *writeAt(m, self(m, s), 1) = toBoolean(v);
    return Value();
}
Value writeShort(Machine& m, Value s, std::span<const Value> args) {
    writeNumber<uint16_t>(m, self(m, s), uint16_t(m.toInt32(arg(args, 0))));
    return Value();
}
Value writeInt(Machine& m, Value s, std::span<const Value> args) {
    writeNumber<int32_t>(m, self(m, s), m.toInt32(arg(args, 0)));
    return Value();
}
Value writeUnsignedInt(Machine& m, Value s, std::span<const Value> args) {
    writeNumber<uint32_t>(m, self(m, s), m.toUInt32(arg(args, 0)));
    return Value();
}
Value writeFloat(Machine& m, Value s, std::span<const Value> args) {
    writeNumber<float>(m, self(m, s), float(m.toNumber(arg(args, 0))));
    return Value();
}
Value writeDouble(Machine& m, Value s, std::span<const Value> args) {
    writeNumber<double>(m, self(m, s), m.toNumber(arg(args, 0)));
    return Value();
}
void writeRaw(Machine& m, ByteArrayData& d, const std::string& bytes) {
    if (!bytes.empty())
        std::memcpy(writeAt(m, d, bytes.size()), bytes.data(), bytes.size());
}
Value writeUTF(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    std::string text = m.toUtf8(arg(args, 0));
    if (text.size() > 65535)
        m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
    writeNumber<uint16_t>(m, d, uint16_t(text.size()));
    writeRaw(m, d, text);
    return Value();
}
Value writeUTFBytes(Machine& m, Value s, std::span<const Value> args) {
    writeRaw(m, self(m, s), m.toUtf8(arg(args, 0)));
    return Value();
}
Value writeMultiByte(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    if (!isLatin1(m, arg(args, 1))) {
        writeRaw(m, d, m.toUtf8(arg(args, 0)));
        return Value();
    }
    std::string bytes;
    for (char16_t c : m.toString(arg(args, 0))->text_)
        bytes += char(c < 256 ? c : '?');
    writeRaw(m, d, bytes);
    return Value();
}
// writeBytes(from, offset = 0, length = 0: all from the offset on).
Value writeBytes(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    ByteArrayData& from = self(m, arg(args, 0));
    size_t offset = m.toUInt32(arg(args, 1)), n = m.toUInt32(arg(args, 2));
    if (offset > from.bytes_.size())
        m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
    if (n == 0)
        n = from.bytes_.size() - offset;
    if (n > from.bytes_.size() - offset)
        m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
    std::string copy(from.bytes_.begin() + std::ptrdiff_t(offset),
                     from.bytes_.begin() + std::ptrdiff_t(offset + n));
    writeRaw(m, d, copy);
    return Value();
}

Value readObject(Machine& m, Value s, std::span<const Value>) {
    return readAmfObject(m, self(m, s), s);
}
Value writeObject(Machine& m, Value s, std::span<const Value> args) {
    writeAmfObject(m, self(m, s), arg(args, 0));
    return Value();
}

Compression compressionOf(Machine& m, Value v) {
    if (v.isUndefined())
        return Compression::Zlib;
    std::string a = m.toUtf8(v);
    if (a == "zlib")
        return Compression::Zlib;
    if (a == "deflate")
        return Compression::Deflate;
    if (a == "lzma")
        return Compression::Lzma;
    m.throwError(m.builtins().argumentError, "Parameter algorithm must be one of the accepted values.", 2008);
}

Value compressWith(Machine& m, Value s, Compression how) {
    ByteArrayData& d = self(m, s);
    auto out = compressBytes(d.bytes_, how, kMaxByteArrayBytes);
    if (!out)
        m.stop("a compressed ByteArray grew past " + std::to_string(kMaxByteArrayBytes >> 20) + " MB");
    m.heap().noteGrowth(out->size());
    d.bytes_ = std::move(*out);
    d.position_ = d.bytes_.size();
    return Value();
}
Value uncompressWith(Machine& m, Value s, Compression how) {
    ByteArrayData& d = self(m, s);
    auto out = uncompressBytes(d.bytes_, how, kMaxByteArrayBytes);
    if (!out)
        throwNamed(m, m.builtins().ioError, "IOError", "There was an error decompressing the data.", 2058);
    m.heap().noteGrowth(out->size());
    d.bytes_ = std::move(*out);
    d.position_ = 0;
    return Value();
}
Value compress(Machine& m, Value s, std::span<const Value> args) {
    return compressWith(m, s, compressionOf(m, arg(args, 0)));
}
Value uncompress(Machine& m, Value s, std::span<const Value> args) {
    return uncompressWith(m, s, compressionOf(m, arg(args, 0)));
}
Value deflateFn(Machine& m, Value s, std::span<const Value>) {
    return compressWith(m, s, Compression::Deflate);
}
Value inflateFn(Machine& m, Value s, std::span<const Value>) {
    return uncompressWith(m, s, Compression::Deflate);
}

Value clear(Machine& m, Value s, std::span<const Value>) {
    ByteArrayData& d = self(m, s);
    d.bytes_.clear();
    d.bytes_.shrink_to_fit();
    d.position_ = 0;
    return Value();
}
// The bytes as UTF-8 text (UTF-16 when they start with its byte-order mark).
Value toStringFn(Machine& m, Value s, std::span<const Value>) {
    ByteArrayData& d = self(m, s);
    const auto& b = d.bytes_;
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bool le = b[0] == 0xFF;
        std::u16string out;
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            out += char16_t(le ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1]);
        return str16(m, std::move(out));
    }
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return str16(m, utf8ToUtf16(text));
}

Value lengthGet(Machine& m, Value s, std::span<const Value>) {
    return Value::uinteger(uint32_t(self(m, s).bytes_.size()));
}
Value lengthSet(Machine& m, Value s, std::span<const Value> args) {
    ByteArrayData& d = self(m, s);
    size_t n = m.toUInt32(arg(args, 0));
    if (n > kMaxByteArrayBytes)
        m.stop("a ByteArray grew past " + std::to_string(kMaxByteArrayBytes >> 20) + " MB");
    if (n > d.bytes_.size())
        m.heap().noteGrowth(n - d.bytes_.size());
    d.bytes_.resize(n);
    d.position_ = std::min(d.position_, n);
    return Value();
}
Value positionGet(Machine& m, Value s, std::span<const Value>) {
    return Value::uinteger(uint32_t(self(m, s).position_));
}
Value positionSet(Machine& m, Value s, std::span<const Value> args) {
    self(m, s).position_ = m.toUInt32(arg(args, 0));
    return Value();
}
Value bytesAvailable(Machine& m, Value s, std::span<const Value>) {
    ByteArrayData& d = self(m, s);
    return Value::uinteger(uint32_t(d.position_ < d.bytes_.size() ? d.bytes_.size() - d.position_ : 0));
}
Value endianGet(Machine& m, Value s, std::span<const Value>) {
    return m.str(self(m, s).littleEndian_ ? "littleEndian" : "bigEndian");
}
Value endianSet(Machine& m, Value s, std::span<const Value> args) {
    std::string e = m.toUtf8(arg(args, 0));
    if (e != "littleEndian" && e != "bigEndian")
        m.throwError(m.builtins().argumentError, "Parameter endian must be one of the accepted values.",
                     2008);
    self(m, s).littleEndian_ = e == "littleEndian";
    return Value();
}
Value encodingGet(Machine& m, Value s, std::span<const Value>) {
    return Value::uinteger(self(m, s).objectEncoding_);
}
Value encodingSet(Machine& m, Value s, std::span<const Value> args) {
    uint32_t e = m.toUInt32(arg(args, 0));
    if (e != 0 && e != 3)
        m.throwError(m.builtins().argumentError,
                     "Parameter objectEncoding must be one of the accepted values.", 2008);
    self(m, s).objectEncoding_ = e;
    return Value();
}

// Single bytes by index: a read past the end is undefined, a write there grows the array.
struct ByteArrayHooks final : InstanceHooks {
    static bool indexOf(const Name& n, size_t& i) {
        if (n.attribute_)
            return false;
        int64_t k =
            n.hasIndex_ ? arrayIndexOf(n.index_.numeric())
            : n.name_ && !n.name_->text_.empty() && n.name_->text_[0] >= '0' && n.name_->text_[0] <= '9'
                ? arrayIndexOf(n.name_->text_)
                : -1;
        if (k < 0)
            return false;
        i = size_t(k);
        return true;
    }
    bool get(Machine&, Object* o, const Name& n, Value& out) override {
        size_t i;
        ByteArrayData* d = byteArrayOf(Value::object(o));
        if (!d || !indexOf(n, i))
            return false;
        out = i < d->bytes_.size() ? Value::integer(d->bytes_[i]) : Value();
        return true;
    }
    bool set(Machine& m, Object* o, const Name& n, Value v) override {
        size_t i;
        ByteArrayData* d = byteArrayOf(Value::object(o));
        if (!d || !indexOf(n, i))
            return false;
        if (i >= kMaxByteArrayBytes)
            m.stop("a ByteArray grew past " + std::to_string(kMaxByteArrayBytes >> 20) + " MB");
        if (i >= d->bytes_.size()) {
            m.heap().noteGrowth(i + 1 - d->bytes_.size());
            d->bytes_.resize(i + 1);
        }
        d->bytes_[i] = uint8_t(m.toInt32(v));
        return true;
    }
    bool has(Machine&, Object* o, const Name& n, bool& found) override {
        size_t i;
        ByteArrayData* d = byteArrayOf(Value::object(o));
        if (!d || !indexOf(n, i))
            return false;
        found = i < d->bytes_.size();
        return true;
    }
};

ByteArrayHooks byteArrayHooks;

Value byteArrayConstruct(Machine&, Value s, std::span<const Value>) {
    if (s.isObject() && s.o->kind() == ObjectKind::Host)
        static_cast<HostObject*>(s.o)->data_ = std::make_unique<ByteArrayData>();
    return s;
}

} // namespace

ByteArrayData* byteArrayOf(Value v) {
    if (!v.isObject() || v.o->kind() != ObjectKind::Host)
        return nullptr;
    return dynamic_cast<ByteArrayData*>(static_cast<HostObject*>(v.o)->data_.get());
}

Value newByteArray(Machine& m) {
    return m.construct(Value::object(m.builtins().byteArray), {});
}

void throwEof(Machine& m) {
    throwNamed(m, m.builtins().eofError, "EOFError", "End of file was encountered.", 2030);
}

const uint8_t* readAt(Machine& m, ByteArrayData& d, size_t n) {
    if (d.position_ > d.bytes_.size() || d.bytes_.size() - d.position_ < n)
        throwEof(m);
    const uint8_t* p = d.bytes_.data() + d.position_;
    d.position_ += n;
    return p;
}

uint8_t* writeAt(Machine& m, ByteArrayData& d, size_t n) {
    if (d.position_ + n > kMaxByteArrayBytes)
        m.stop("a ByteArray grew past " + std::to_string(kMaxByteArrayBytes >> 20) + " MB");
    if (d.position_ + n > d.bytes_.size()) {
        m.heap().noteGrowth(d.position_ + n - d.bytes_.size());
        d.bytes_.resize(d.position_ + n);
    }
    uint8_t* p = d.bytes_.data() + d.position_;
    d.position_ += n;
    return p;
}

namespace {

Value abstractMethod(Machine& m, Value, std::span<const Value>) {
    m.throwError(m.builtins().typeError, "An interface's method has no body.", 1006);
}

// A built-in interface: its methods named in its own namespace ("flash.utils:IDataInput"), as a
// compiler names them when the receiver's type is the interface.
ClassObject* defineInterface(Machine& m, const char* name, const char* nsUri,
                             std::initializer_list<const char*> methods) {
    ClassObject* c = m.defineClass(name, nullptr, nullptr, nullptr);
    c->interface_ = true;
    Namespace* ns = m.internNs(NsKind::Namespace, m.intern(nsUri));
    m.builtinInterfaceNs_.push_back(ns);
    Traits* t = c->instanceTraits_;
    for (const char* method : methods) {
        Binding& b = t->bindings_[NameKey{ns, m.intern(method)}];
        b.kind_ = BindingKind::Method;
        b.index_ = uint32_t(t->vtable_.size());
        t->vtable_.push_back(m.newNativeMethod(method, abstractMethod, 0));
    }
    return c;
}

} // namespace

void registerByteArrayBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.ioError = m.defineClass("flash.errors::IOError", b.error, b.error->construct_, b.error->call_);
    b.eofError = m.defineClass("flash.errors::EOFError", b.ioError, b.error->construct_, b.error->call_);
    for (const char* name : {"flash.errors::IllegalOperationError", "flash.errors::MemoryError",
                             "flash.errors::StackOverflowError", "flash.errors::ScriptTimeoutError",
                             "flash.errors::InvalidSWFError"})
        m.defineClass(name, b.error, b.error->construct_, b.error->call_);
    ClassObject* c = m.defineClass("flash.utils::ByteArray", b.object, byteArrayConstruct, nullptr,
                                   ObjectKind::Host, true);
    b.byteArray = c;
    c->instanceHooks_ = &byteArrayHooks;
    Traits* t = c->instanceTraits_;
    m.defineGetter(t, "length", lengthGet);
    m.defineSetter(t, "length", lengthSet);
    m.defineGetter(t, "position", positionGet);
    m.defineSetter(t, "position", positionSet);
    m.defineGetter(t, "bytesAvailable", bytesAvailable);
    m.defineGetter(t, "endian", endianGet);
    m.defineSetter(t, "endian", endianSet);
    m.defineGetter(t, "objectEncoding", encodingGet);
    m.defineSetter(t, "objectEncoding", encodingSet);
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } fns[] = {{"readByte", readByte, 0},
               {"readUnsignedByte", readUnsignedByte, 0},
               {"readBoolean", readBoolean, 0},
               {"readShort", readShort, 0},
               {"readUnsignedShort", readUnsignedShort, 0},
               {"readInt", readInt, 0},
               {"readUnsignedInt", readUnsignedInt, 0},
               {"readFloat", readFloat, 0},
               {"readDouble", readDouble, 0},
               {"readUTF", readUTF, 0},
               {"readUTFBytes", readUTFBytes, 1},
               {"readMultiByte", readMultiByte, 2},
               {"readBytes", readBytes, 3},
               {"readObject", readObject, 0},
               {"writeByte", writeByte, 1},
               {"writeBoolean", writeBoolean, 1},
               {"writeShort", writeShort, 1},
               {"writeInt", writeInt, 1},
               {"writeUnsignedInt", writeUnsignedInt, 1},
               {"writeFloat", writeFloat, 1},
               {"writeDouble", writeDouble, 1},
               {"writeUTF", writeUTF, 1},
               {"writeUTFBytes", writeUTFBytes, 1},
               {"writeMultiByte", writeMultiByte, 2},
               {"writeBytes", writeBytes, 3},
               {"writeObject", writeObject, 1},
               {"compress", compress, 1},
               {"uncompress", uncompress, 1},
               {"deflate", deflateFn, 0},
               {"inflate", inflateFn, 0},
               {"clear", clear, 0},
               {"toString", toStringFn, 0},
               {"toJSON", [](Machine& m, Value, std::span<const Value>) { return m.str("ByteArray"); }, 1}};
    for (const auto& f : fns)
        m.defineMethod(c->prototype_, f.name, f.fn, f.arity);
    ClassObject* input = defineInterface(
        m, "flash.utils::IDataInput", "flash.utils:IDataInput",
        {"readBoolean", "readByte", "readBytes", "readDouble", "readFloat", "readInt", "readMultiByte",
         "readObject", "readShort", "readUnsignedByte", "readUnsignedInt", "readUnsignedShort", "readUTF",
         "readUTFBytes", "bytesAvailable", "endian", "objectEncoding"});
    ClassObject* output =
        defineInterface(m, "flash.utils::IDataOutput", "flash.utils:IDataOutput",
                        {"writeBoolean", "writeByte", "writeBytes", "writeDouble", "writeFloat", "writeInt",
                         "writeMultiByte", "writeObject", "writeShort", "writeUnsignedInt", "writeUTF",
                         "writeUTFBytes", "endian", "objectEncoding"});
    c->interfaces_ = {input, output};
    ClassObject* endian = m.defineClass("flash.utils::Endian", b.object, nullptr, nullptr);
    defineClassConstant(m, endian, "BIG_ENDIAN", m.str("bigEndian"));
    defineClassConstant(m, endian, "LITTLE_ENDIAN", m.str("littleEndian"));
    ClassObject* algorithms = m.defineClass("flash.utils::CompressionAlgorithm", b.object, nullptr, nullptr);
    defineClassConstant(m, algorithms, "DEFLATE", m.str("deflate"));
    defineClassConstant(m, algorithms, "LZMA", m.str("lzma"));
    defineClassConstant(m, algorithms, "ZLIB", m.str("zlib"));
    b.externalizable = defineInterface(m, "flash.utils::IExternalizable", "flash.utils:IExternalizable",
                                       {"readExternal", "writeExternal"});
}

} // namespace spoolmar::avm2
