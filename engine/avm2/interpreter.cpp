// The interpreter: runs one verified, decoded method body in the frame execute() laid out (locals,
// scope stack, its with-marks, operands); the verifier has bounded each region, so no instruction
// here checks a depth or an index the verifier checked.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/avm2/conversions.h"
#include "engine/avm2/frame.h"
#include "engine/avm2/machine.h"
#include "engine/avm2/xml_node.h"
#include "engine/avm2/xml_print.h"

namespace spoolmar::avm2 {
namespace {

Value fromDouble(double d) {
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == double(int32_t(d)) && !(d == 0 && std::signbit(d)))
        return Value::integer(int32_t(d));
    return Value::number(d);
}

} // namespace

Value Machine::run(Frame& fr) {
    MethodInfo* const m = fr.method;
    ScopeChain* const scope = fr.scope;
    const DecodedBody& d = *m->decoded_;
    const Insn* const code = d.code.data();
    PropertyCache* const caches = m->decoded_->caches.data();
    Value* const locals = fr.locals;
    Value* const scopes = fr.scopes;
    Value* const withs = fr.withs;
    // The loop's state lives inside the try block, so nothing the handler reads is held only in a
    // register: a throw is placed by the instruction start stored in the frame.
    const Insn* resumeAt = code;
    bool caught = false;

    for (;;) {
        try {
            const Insn* ip = resumeAt;
            Value* sp = fr.stack;
            int sd = 0;
            fr.scopeDepth = 0;
            if (caught) {
                *sp++ = thrown_;
                thrown_ = Value();
                caught = false;
            }
            // A name with its run-time parts popped from the stack.
            auto nameOf = [&](const Insn& in, Name& n, Namespace*& nsStore, Value* sp) -> Value* {
                const Multiname* mn = static_cast<const Multiname*>(in.p);
                n.attribute_ = mn->attribute_;
                n.name_ = mn->name_;
                bool qualified = false; // a QName given as the name brings its namespace
                if (mn->runtimeName_) {
                    Value v = *--sp;
                    n.key_ = v;
                    if (v.isNumeric()) {
                        n.hasIndex_ = true;
                        n.index_ = v;
                        n.name_ = nullptr;
                    } else if (v.isObject() && v.o->kind() == ObjectKind::QName && !mn->runtimeNs_) {
                        auto* q = static_cast<QNameObject*>(v.o);
                        n.name_ = q->local_;
                        nsStore = q->uri_ ? internNs(NsKind::Namespace, intern(q->uri_->text_)) : nullptr;
                        n.prefix_ = q->prefix_;
                        n.ns_ = &nsStore;
                        n.nsCount_ = nsStore ? 1 : 0;
                        qualified = true;
                    } else {
                        n.name_ = toString(v);
                    }
                }
                if (qualified)
                    return sp;
                if (mn->runtimeNs_) {
                    Value v = *--sp;
                    if (v.tag != Tag::Namespace)
                        throwError(builtins_.typeError, "A run-time namespace is not a Namespace.", 1034);
                    // A prefixed (XML) namespace names what the interned one of its URI names.
                    nsStore = v.ns->prefix_ ? internNs(v.ns->kind_, v.ns->uri_) : v.ns;
                    n.prefix_ = v.ns->prefix_;
                    n.ns_ = &nsStore;
                    n.nsCount_ = 1;
                } else if (mn->nsSet_) {
                    n.ns_ = mn->nsSet_->ns_.data();
                    n.nsCount_ = mn->nsSet_->ns_.size();
                } else {
                    nsStore = mn->ns_;
                    n.ns_ = &nsStore;
                    n.nsCount_ = mn->ns_ ? 1 : 0;
                }
                return sp;
            };
            auto slotRef = [&](Value obj, int32_t id) -> Value& {
                if (!obj.isObject())
                    throwError(builtins_.typeError,
                               "Cannot access a property or method of a null object reference.", 1009);
                if (id < 1 || size_t(id) > obj.o->slots_.size())
                    throwError(builtins_.verifyError,
                               "Slot " + std::to_string(id) + " is past the object's slots.", 1026);
                return obj.o->slots_[size_t(id - 1)];
            };
            auto slotInfo = [&](Value obj, int32_t id) -> SlotInfo* {
                Traits* t = obj.o->traits_;
                return t && size_t(id - 1) < t->slots_.size() ? &t->slots_[size_t(id - 1)] : nullptr;
            };
            auto superTraits = [&]() -> Traits* {
                ClassObject* c = m->declaringClass_;
                if (!c || !c->base_)
                    throwError(builtins_.referenceError, "There is no super class here.", 1070);
                return c->base_->instanceTraits_;
            };
            auto branchTo = [&](int32_t target, const Insn* ip) -> const Insn* {
                const Insn* to = code + target;
                if (to <= ip) {
                    fuel_ -= (ip - to) + 1;
                    if (fuel_ < 0)
                        stop("it ran too long");
                    safePoint(); // the frame's stack pointer was stored at this instruction's start
                }
                return to;
            };
            auto memAt = [&](Value addr, size_t size) -> uint8_t* {
                int32_t a = toInt32(addr);
                if (a < 0 || size_t(a) + size > domainMemory_.size())
                    throwError(builtins_.rangeError, "The specified range is invalid.", 1506);
                return domainMemory_.data() + a;
            };
            auto numberBinary = [&](Value a, Value b, Op op) -> Value {
                double x = toNumber(a), y = toNumber(b);
                switch (op) {
                case Op::subtract:
                    return Value::number(x - y);
                case Op::multiply:
                    return Value::number(x * y);
                case Op::divide:
                    return Value::number(x / y);
                default:
                    return Value::number(std::fmod(x, y));
                }
            };
            auto compare = [&](Value a, Value b, Op op) -> bool {
                int r;
                switch (op) {
                case Op::lessthan:
                case Op::iflt:
                case Op::ifnlt:
                    r = lessThan(a, b);
                    return op == Op::ifnlt ? r != 1 : r == 1;
                case Op::lessequals:
                case Op::ifle:
                case Op::ifnle:
                    r = lessThan(b, a);
                    return op == Op::ifnle ? r != 0 : r == 0;
                case Op::greaterthan:
                case Op::ifgt:
                case Op::ifngt:
                    r = lessThan(b, a);
                    return op == Op::ifngt ? r != 1 : r == 1;
                default: // greaterequals, ifge, ifnge
                    r = lessThan(a, b);
                    return op == Op::ifnge ? r != 0 : r == 0;
                }
            };

            for (;;) {
                fr.ip = ip;
                fr.sp = sp; // fr.scopeDepth is stored where sd changes
                const Insn& in = *ip++;
                switch (in.op) {
                case Op::pushnull:
                    *sp++ = Value::null();
                    break;
                case Op::pushundefined:
                    *sp++ = Value();
                    break;
                case Op::pushtrue:
                    *sp++ = Value::boolean(true);
                    break;
                case Op::pushfalse:
                    *sp++ = Value::boolean(false);
                    break;
                case Op::pushnan:
                    *sp++ = Value::number(NAN);
                    break;
                case Op::pushbyte:
                case Op::pushshort:
                case Op::pushint:
                    *sp++ = Value::integer(in.a);
                    break;
                case Op::pushuint:
                    *sp++ = Value::uinteger(uint32_t(in.a));
                    break;
                case Op::pushdouble:
                    *sp++ = Value::number(in.d);
                    break;
                case Op::pushstring:
                    *sp++ = Value::string(const_cast<String*>(static_cast<const String*>(in.p)));
                    break;
                case Op::pushnamespace:
                    *sp++ = Value::nspace(const_cast<Namespace*>(static_cast<const Namespace*>(in.p)));
                    break;
                case Op::pop:
                    --sp;
                    break;
                case Op::dup:
                    sp[0] = sp[-1];
                    ++sp;
                    break;
                case Op::swap:
                    std::swap(sp[-1], sp[-2]);
                    break;
                case Op::getlocal:
                    *sp++ = locals[in.a];
                    break;
                case Op::setlocal:
                    locals[in.a] = *--sp;
                    break;
                case Op::kill:
                    locals[in.a] = Value();
                    break;
                case Op::inclocal:
                case Op::declocal:
                    locals[in.a] = fromDouble(toNumber(locals[in.a]) + (in.op == Op::inclocal ? 1 : -1));
                    break;
                case Op::inclocal_i:
                case Op::declocal_i:
                    locals[in.a] = Value::integer(
                        int32_t(uint32_t(toInt32(locals[in.a])) + (in.op == Op::inclocal_i ? 1u : ~0u)));
                    break;
                case Op::pushscope:
                case Op::pushwith:
                    if (sp[-1].isNullish())
                        throwError(builtins_.typeError,
                                   "Cannot access a property or method of a null object reference.", 1009);
                    scopes[sd] = *--sp;
                    withs[sd] = Value::boolean(in.op == Op::pushwith);
                    fr.scopeDepth = ++sd;
                    break;
                case Op::popscope:
                    fr.scopeDepth = --sd;
                    break;
                case Op::getscopeobject:
                    *sp++ = scopes[in.a];
                    break;
                case Op::getglobalscope:
                    *sp++ = globalScope(fr);
                    break;

                case Op::jump:
                    ip = branchTo(in.a, ip);
                    break;
                case Op::iftrue:
                    if (toBoolean(*--sp))
                        ip = branchTo(in.a, ip);
                    break;
                case Op::iffalse:
                    if (!toBoolean(*--sp))
                        ip = branchTo(in.a, ip);
                    break;
                case Op::ifeq:
                case Op::ifne: {
                    sp -= 2;
                    bool eq = looseEquals(sp[0], sp[1]);
                    if (eq == (in.op == Op::ifeq))
                        ip = branchTo(in.a, ip);
                    break;
                }
                case Op::ifstricteq:
                case Op::ifstrictne: {
                    sp -= 2;
                    bool eq = strictEquals(sp[0], sp[1]);
                    if (eq == (in.op == Op::ifstricteq))
                        ip = branchTo(in.a, ip);
                    break;
                }
                case Op::iflt:
                case Op::ifle:
                case Op::ifgt:
                case Op::ifge:
                case Op::ifnlt:
                case Op::ifnle:
                case Op::ifngt:
                case Op::ifnge: {
                    sp -= 2;
                    bool take;
                    if (sp[0].tag == Tag::Int && sp[1].tag == Tag::Int) {
                        int32_t x = sp[0].i, y = sp[1].i;
                        switch (in.op) {
                        case Op::iflt:
                            take = x < y;
                            break;
                        case Op::ifle:
                            take = x <= y;
                            break;
                        case Op::ifgt:
                            take = x > y;
                            break;
                        case Op::ifge:
                            take = x >= y;
                            break;
                        case Op::ifnlt:
                            take = !(x < y);
                            break;
                        case Op::ifnle:
                            take = !(x <= y);
                            break;
                        case Op::ifngt:
                            take = !(x > y);
                            break;
                        default:
                            take = !(x >= y);
                            break;
                        }
                    } else {
                        take = compare(sp[0], sp[1], in.op);
                    }
                    if (take)
                        ip = branchTo(in.a, ip);
                    break;
                }
                case Op::lookupswitch: {
                    Value v = *--sp;
                    const int32_t* t = d.switchTable.data() + in.a;
                    double x = v.isNumeric() ? v.numeric() : toNumber(v);
                    int32_t cases = t[0] + 1;
                    int32_t target = (x >= 0 && x < cases && x == std::floor(x)) ? t[2 + int32_t(x)] : t[1];
                    ip = branchTo(target, ip);
                    break;
                }

                case Op::add: {
                    Value b = *--sp, a = sp[-1];
                    if (a.tag == Tag::Int && b.tag == Tag::Int) {
                        int64_t r = int64_t(a.i) + b.i;
                        sp[-1] = r == int32_t(r) ? Value::integer(int32_t(r)) : Value::number(double(r));
                    } else if (a.isNumeric() && b.isNumeric()) {
                        sp[-1] = Value::number(a.numeric() + b.numeric());
                    } else if (a.isObject() && b.isObject() && a.o->hooks_ && b.o->hooks_) {
                        sp[-1] = a.o->hooks_->plus(*this, a.o, b); // XML + XML: a list of both
                    } else {
                        Value pa = toPrimitiveDefault(a), pb = toPrimitiveDefault(b);
                        if (pa.isString() || pb.isString()) {
                            String* sa = toString(pa);
                            String* sb = toString(pb);
                            if (sa->text_.size() + sb->text_.size() > kMaxStringBytes / 2)
                                stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) +
                                     " MB");
                            sp[-1] = Value::string(newString(sa->text_ + sb->text_));
                        } else {
                            sp[-1] = Value::number(toNumber(pa) + toNumber(pb));
                        }
                    }
                    break;
                }
                case Op::subtract:
                case Op::multiply: {
                    Value b = *--sp, a = sp[-1];
                    if (a.tag == Tag::Int && b.tag == Tag::Int) {
                        int64_t r = in.op == Op::subtract ? int64_t(a.i) - b.i : int64_t(a.i) * b.i;
                        if (r == int32_t(r) && !(r == 0 && in.op == Op::multiply && (a.i < 0 || b.i < 0)))
                            sp[-1] = Value::integer(int32_t(r));
                        else
                            sp[-1] =
                                Value::number(in.op == Op::subtract ? double(a.i) - b.i : double(a.i) * b.i);
                    } else {
                        sp[-1] = numberBinary(a, b, in.op);
                    }
                    break;
                }
                case Op::divide:
                case Op::modulo: {
                    Value b = *--sp;
                    sp[-1] = numberBinary(sp[-1], b, in.op);
                    break;
                }
                case Op::negate:
                    sp[-1] = Value::number(-toNumber(sp[-1]));
                    break;
                case Op::increment:
                case Op::decrement:
                    if (sp[-1].tag == Tag::Int &&
                        sp[-1].i != (in.op == Op::increment ? INT32_MAX : INT32_MIN))
                        sp[-1].i += in.op == Op::increment ? 1 : -1;
                    else
                        sp[-1] = Value::number(toNumber(sp[-1]) + (in.op == Op::increment ? 1 : -1));
                    break;
                case Op::increment_i:
                case Op::decrement_i:
                    sp[-1] = Value::integer(
                        int32_t(uint32_t(toInt32(sp[-1])) + (in.op == Op::increment_i ? 1u : ~0u)));
                    break;
                case Op::negate_i:
                    sp[-1] = Value::integer(int32_t(0u - uint32_t(toInt32(sp[-1]))));
                    break;
                case Op::add_i:
                case Op::subtract_i:
                case Op::multiply_i: {
                    Value b = *--sp;
                    uint32_t x = uint32_t(toInt32(sp[-1])), y = uint32_t(toInt32(b));
                    uint32_t r = in.op == Op::add_i ? x + y : in.op == Op::subtract_i ? x - y : x * y;
                    sp[-1] = Value::integer(int32_t(r));
                    break;
                }
                case Op::bitand_:
                case Op::bitor_:
                case Op::bitxor:
                case Op::lshift:
                case Op::rshift:
                case Op::urshift: {
                    Value b = *--sp;
                    int32_t x = toInt32(sp[-1]);
                    int32_t y = toInt32(b);
                    switch (in.op) {
                    case Op::bitand_:
                        sp[-1] = Value::integer(x & y);
                        break;
                    case Op::bitor_:
                        sp[-1] = Value::integer(x | y);
                        break;
                    case Op::bitxor:
                        sp[-1] = Value::integer(x ^ y);
                        break;
                    case Op::lshift:
                        sp[-1] = Value::integer(int32_t(uint32_t(x) << (y & 31)));
                        break;
                    case Op::rshift:
                        sp[-1] = Value::integer(x >> (y & 31));
                        break;
                    default:
                        sp[-1] = Value::uinteger(uint32_t(x) >> (y & 31));
                        break;
                    }
                    break;
                }
                case Op::bitnot:
                    sp[-1] = Value::integer(~toInt32(sp[-1]));
                    break;
                case Op::not_:
                    sp[-1] = Value::boolean(!toBoolean(sp[-1]));
                    break;
                case Op::equals: {
                    Value b = *--sp;
                    sp[-1] = Value::boolean(looseEquals(sp[-1], b));
                    break;
                }
                case Op::strictequals: {
                    Value b = *--sp;
                    sp[-1] = Value::boolean(strictEquals(sp[-1], b));
                    break;
                }
                case Op::lessthan:
                case Op::lessequals:
                case Op::greaterthan:
                case Op::greaterequals: {
                    Value b = *--sp;
                    sp[-1] = Value::boolean(compare(sp[-1], b, in.op));
                    break;
                }
                case Op::typeof_: {
                    Value v = sp[-1];
                    const char* t = "object";
                    switch (v.tag) {
                    case Tag::Undefined:
                        t = "undefined";
                        break;
                    case Tag::Boolean:
                        t = "boolean";
                        break;
                    case Tag::Int:
                    case Tag::UInt:
                    case Tag::Number:
                        t = "number";
                        break;
                    case Tag::String:
                        t = "string";
                        break;
                    case Tag::Object:
                        t = v.o->kind() == ObjectKind::Function ? "function"
                            : v.o->kind() == ObjectKind::Xml || v.o->kind() == ObjectKind::XmlList ? "xml"
                                                                                                   : "object";
                        break;
                    default:
                        break;
                    }
                    sp[-1] = str(t);
                    break;
                }
                case Op:: instanceof: {
                    Value type = *--sp, v = sp[-1];
                    if (!type.isObject() ||
                        (type.o->kind() != ObjectKind::Class && type.o->kind() != ObjectKind::Function))
                        throwError(builtins_.typeError,
                                   "The right side of instanceof must be a class or function.", 1040);
                    Value proto = type.o->kind() == ObjectKind::Class
                                      ? Value::object(static_cast<ClassObject*>(type.o)->prototype_)
                                      : getPublic(type, "prototype");
                    bool r = false;
                    if (proto.isObject()) {
                        Object* p = v.isObject()    ? v.o->proto_
                                    : v.isNullish() ? nullptr
                                                    : classOf(v)->prototype_;
                        for (int g = 0; p && g < kMaxProtoChain && !r; p = p->proto_, ++g)
                            r = p == proto.o;
                    }
                    sp[-1] = Value::boolean(r);
                    break;
                }
                case Op::istype:
                case Op::astype: {
                    ClassObject* c = resolveClass(static_cast<const Multiname*>(in.p), m->abc_);
                    bool is = isType(sp[-1], c);
                    sp[-1] = in.op == Op::istype ? Value::boolean(is) : (is ? sp[-1] : Value::null());
                    break;
                }
                case Op::istypelate:
                case Op::astypelate: {
                    Value type = *--sp;
                    if (!type.isObject() || type.o->kind() != ObjectKind::Class)
                        throwError(builtins_.typeError, "The type is not a class.", 1041);
                    bool is = isType(sp[-1], static_cast<ClassObject*>(type.o));
                    sp[-1] = in.op == Op::istypelate ? Value::boolean(is) : (is ? sp[-1] : Value::null());
                    break;
                }
                case Op::in: {
                    Value obj = *--sp, name = sp[-1];
                    Name n = publicName(nullptr);
                    n.key_ = name;
                    if (name.isNumeric()) {
                        n.hasIndex_ = true;
                        n.index_ = name;
                    } else {
                        n.name_ = toString(name);
                    }
                    if (obj.isNullish())
                        throwError(builtins_.typeError,
                                   "Cannot access a property or method of a null object reference.", 1009);
                    sp[-1] = Value::boolean(hasProperty(obj, n));
                    break;
                }

                case Op::convert_s:
                    sp[-1] = Value::string(toString(sp[-1]));
                    break;
                case Op::coerce_s:
                    sp[-1] = sp[-1].isNullish() ? Value::null() : Value::string(toString(sp[-1]));
                    break;
                case Op::esc_xelem:
                case Op::esc_xattr:
                    if (in.op == Op::esc_xelem && sp[-1].isObject() && sp[-1].o->hooks_) {
                        sp[-1] = Value::string(sp[-1].o->hooks_->markup(*this, sp[-1].o));
                        break;
                    }
                    sp[-1] = Value::string(newString(in.op == Op::esc_xattr
                                                         ? escapeXmlAttribute(toString(sp[-1])->text_)
                                                         : escapeXmlText(toString(sp[-1])->text_)));
                    break;
                case Op::convert_i:
                case Op::coerce_i:
                    if (sp[-1].tag != Tag::Int)
                        sp[-1] = Value::integer(toInt32(sp[-1]));
                    break;
                case Op::convert_u:
                case Op::coerce_u:
                    sp[-1] = Value::uinteger(toUInt32(sp[-1]));
                    break;
                case Op::convert_d:
                case Op::coerce_d:
                    if (sp[-1].tag != Tag::Number)
                        sp[-1] = Value::number(toNumber(sp[-1]));
                    break;
                case Op::convert_b:
                case Op::coerce_b:
                    sp[-1] = Value::boolean(toBoolean(sp[-1]));
                    break;
                case Op::convert_o:
                    if (sp[-1].isNullish())
                        throwError(builtins_.typeError,
                                   "Cannot access a property or method of a null object reference.", 1009);
                    break;
                case Op::coerce_o:
                    if (sp[-1].isUndefined())
                        sp[-1] = Value::null();
                    break;
                case Op::coerce_a:
                    break;
                case Op::checkfilter:
                    if (!sp[-1].isObject() ||
                        (sp[-1].o->kind() != ObjectKind::Xml && sp[-1].o->kind() != ObjectKind::XmlList))
                        throwError(builtins_.typeError,
                                   "Filter operator not supported on type " + typeName(sp[-1]) + ".", 1123);
                    break;
                case Op::coerce: {
                    ClassObject* c = resolveClass(static_cast<const Multiname*>(in.p), m->abc_);
                    if (c)
                        sp[-1] = coerceTo(sp[-1], c);
                    break;
                }
                case Op::sxi1:
                    sp[-1] = Value::integer(-(toInt32(sp[-1]) & 1));
                    break;
                case Op::sxi8:
                    sp[-1] = Value::integer(int8_t(toInt32(sp[-1])));
                    break;
                case Op::sxi16:
                    sp[-1] = Value::integer(int16_t(toInt32(sp[-1])));
                    break;

                case Op::li8:
                    sp[-1] = Value::integer(*memAt(sp[-1], 1));
                    break;
                case Op::li16: {
                    uint8_t* p = memAt(sp[-1], 2);
                    sp[-1] = Value::integer(p[0] | p[1] << 8);
                    break;
                }
                case Op::li32: {
                    uint8_t* p = memAt(sp[-1], 4);
                    int32_t v;
                    std::memcpy(&v, p, 4);
                    sp[-1] = Value::integer(v);
                    break;
                }
                case Op::lf32: {
                    float f;
                    std::memcpy(&f, memAt(sp[-1], 4), 4);
                    sp[-1] = Value::number(f);
                    break;
                }
                case Op::lf64: {
                    double f;
                    std::memcpy(&f, memAt(sp[-1], 8), 8);
                    sp[-1] = Value::number(f);
                    break;
                }
                case Op::si8:
                case Op::si16:
                case Op::si32: {
                    Value addr = *--sp, v = *--sp;
                    size_t size = in.op == Op::si8 ? 1 : in.op == Op::si16 ? 2 : 4;
                    int32_t x = toInt32(v);
                    std::memcpy(memAt(addr, size), &x, size);
                    break;
                }
                case Op::sf32: {
                    Value addr = *--sp, v = *--sp;
                    float f = float(toNumber(v));
                    std::memcpy(memAt(addr, 4), &f, 4);
                    break;
                }
                case Op::sf64: {
                    Value addr = *--sp, v = *--sp;
                    double f = toNumber(v);
                    std::memcpy(memAt(addr, 8), &f, 8);
                    break;
                }

                case Op::getproperty: {
                    if (in.b >= 0 && sp[-1].isObject()) {
                        Object* o = sp[-1].o;
                        PropertyCache& c = caches[in.b];
                        if (c.traits != o->traits_ || !c.traits) {
                            Name n;
                            Namespace* ns;
                            sp = nameOf(in, n, ns, sp);
                            const Binding* b =
                                o->kind() == ObjectKind::Array ? nullptr : findBinding(o->traits_, n);
                            c.traits = b && (b->kind_ == BindingKind::Slot || b->kind_ == BindingKind::Const)
                                           ? o->traits_
                                           : nullptr;
                            if (c.traits)
                                c.binding = *b;
                        }
                        if (c.traits) {
                            sp[-1] = o->slots_[c.binding.index_];
                            break;
                        }
                    }
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    sp[-1] = getProperty(sp[-1], n);
                    break;
                }
                case Op::setproperty:
                case Op::initproperty: {
                    if (in.b >= 0 && sp[-2].isObject()) {
                        Object* o = sp[-2].o;
                        PropertyCache& c = caches[in.b];
                        if (c.traits != o->traits_ || !c.traits) {
                            Name n;
                            Namespace* ns;
                            sp = nameOf(in, n, ns, sp);
                            const Binding* b =
                                o->kind() == ObjectKind::Array ? nullptr : findBinding(o->traits_, n);
                            c.traits = b && b->kind_ == BindingKind::Slot ? o->traits_ : nullptr;
                            if (c.traits)
                                c.binding = *b;
                        }
                        if (c.traits) {
                            SlotInfo& info = o->traits_->slots_[c.binding.index_];
                            Value v = sp[-1];
                            o->slots_[c.binding.index_] =
                                info.type_ == SlotType::Any ||
                                        (info.type_ == SlotType::Int && v.tag == Tag::Int)
                                    ? v
                                    : coerceSlot(info, v, m->abc_);
                            sp -= 2;
                            break;
                        }
                    }
                    Value v = *--sp;
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    Value obj = *--sp;
                    setProperty(obj, n, v, in.op == Op::initproperty);
                    break;
                }
                case Op::deleteproperty: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    sp[-1] = Value::boolean(deleteProperty(sp[-1], n));
                    break;
                }
                case Op::getsuper: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    Value obj = sp[-1];
                    Traits* t = superTraits();
                    const String* key = n.name_ && n.name_->interned_ ? n.name_ : nullptr;
                    const Binding* b = key ? t->find(n, key) : nullptr;
                    // Slots of the base are read only from instances of this method's class.
                    if (!b || !obj.isObject() || !obj.o->class_ ||
                        !obj.o->class_->isSubclassOf(m->declaringClass_)) {
                        sp[-1] = getProperty(obj, n);
                    } else if (b->kind_ == BindingKind::Method) {
                        sp[-1] = Value::object(boundMethod(obj.o, t->vtable_[b->index_]));
                    } else if (b->kind_ == BindingKind::Accessor && b->getter_ >= 0) {
                        MethodInfo* g = t->vtable_[size_t(b->getter_)];
                        sp[-1] = invoke(g, g->scope_, obj, {});
                    } else {
                        sp[-1] = obj.o->slots_[b->index_];
                    }
                    break;
                }
                case Op::setsuper: {
                    Value v = *--sp;
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    Value obj = *--sp;
                    Traits* t = superTraits();
                    const String* key = n.name_ && n.name_->interned_ ? n.name_ : nullptr;
                    const Binding* b = key ? t->find(n, key) : nullptr;
                    if (b && b->kind_ == BindingKind::Accessor && b->setter_ >= 0 && obj.isObject()) {
                        MethodInfo* s = t->vtable_[size_t(b->setter_)];
                        invoke(s, s->scope_, obj, std::span<const Value>(&v, 1));
                    } else {
                        setProperty(obj, n, v);
                    }
                    break;
                }
                case Op::findpropstrict:
                case Op::findproperty: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    *sp++ = findScope(fr, n, in.op == Op::findpropstrict);
                    break;
                }
                case Op::finddef: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    Object* def = findDefinition(n);
                    *sp++ = def ? Value::object(def) : globalScope(fr);
                    break;
                }
                case Op::getlex: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    Value holder = findScope(fr, n, true);
                    *sp++ = getProperty(holder, n);
                    break;
                }
                case Op::getslot:
                    sp[-1] = slotRef(sp[-1], in.a);
                    break;
                case Op::setslot: {
                    Value v = *--sp, obj = *--sp;
                    Value& slot = slotRef(obj, in.a);
                    SlotInfo* info = slotInfo(obj, in.a);
                    slot = info ? coerceSlot(*info, v, m->abc_) : v;
                    break;
                }
                case Op::getglobalslot:
                    *sp++ = slotRef(globalScope(fr), in.a);
                    break;
                case Op::setglobalslot: {
                    Value v = *--sp, g = globalScope(fr);
                    Value& slot = slotRef(g, in.a);
                    SlotInfo* info = slotInfo(g, in.a);
                    slot = info ? coerceSlot(*info, v, m->abc_) : v;
                    break;
                }

                case Op::call: {
                    sp -= in.a;
                    std::span<const Value> args(sp, size_t(in.a));
                    Value fn = sp[-2], self = sp[-1];
                    sp[-2] = call(fn, self, args);
                    --sp;
                    break;
                }
                case Op::construct: {
                    sp -= in.a;
                    std::span<const Value> args(sp, size_t(in.a));
                    sp[-1] = construct(sp[-1], args);
                    break;
                }
                case Op::callmethod: {
                    sp -= in.b;
                    std::span<const Value> args(sp, size_t(in.b));
                    Value obj = sp[-1];
                    if (!obj.isObject() || !obj.o->traits_ || size_t(in.a) >= obj.o->traits_->vtable_.size())
                        throwError(builtins_.verifyError, "callmethod names no method of the object.", 1051);
                    MethodInfo* mi = obj.o->traits_->vtable_[size_t(in.a)];
                    sp[-1] = invoke(mi, mi->scope_, obj, args);
                    break;
                }
                case Op::callstatic: {
                    sp -= in.a;
                    std::span<const Value> args(sp, size_t(in.a));
                    MethodInfo* mi = const_cast<MethodInfo*>(static_cast<const MethodInfo*>(in.p));
                    sp[-1] = invoke(mi, mi->scope_ ? mi->scope_ : scope, sp[-1], args);
                    break;
                }
                case Op::callproperty:
                case Op::callproplex:
                case Op::callpropvoid:
                case Op::constructprop: {
                    Value* argsAt = sp - in.a;
                    if (in.b >= 0 && argsAt[-1].isObject()) {
                        Object* o = argsAt[-1].o;
                        PropertyCache& c = caches[in.b];
                        if (c.traits != o->traits_ || !c.traits) {
                            Name n;
                            Namespace* ns;
                            sp = nameOf(in, n, ns, sp);
                            const Binding* b = findBinding(o->traits_, n);
                            c.traits = b && b->kind_ == BindingKind::Method ? o->traits_ : nullptr;
                            if (c.traits)
                                c.binding = *b;
                        }
                        if (c.traits) {
                            MethodInfo* mi = o->traits_->vtable_[c.binding.index_];
                            Value r = invoke(mi, mi->scope_, argsAt[-1],
                                             std::span<const Value>(argsAt, size_t(in.a)));
                            sp = argsAt;
                            if (in.op == Op::callpropvoid)
                                --sp;
                            else
                                sp[-1] = r;
                            break;
                        }
                    }
                    sp = argsAt;
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    std::span<const Value> args(argsAt, size_t(in.a));
                    Value obj = sp[-1];
                    Value r = in.op == Op::constructprop
                                  ? constructProperty(obj, n, args)
                                  : callProperty(obj, n, args, in.op == Op::callproplex);
                    if (in.op == Op::callpropvoid)
                        --sp;
                    else
                        sp[-1] = r;
                    break;
                }
                case Op::callsuper:
                case Op::callsupervoid: {
                    Value* argsAt = sp - in.a;
                    sp = argsAt;
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    std::span<const Value> args(argsAt, size_t(in.a));
                    Value obj = sp[-1];
                    Traits* t = superTraits();
                    const String* key = n.name_ && n.name_->interned_ ? n.name_ : nullptr;
                    const Binding* b = key ? t->find(n, key) : nullptr;
                    if (!b || b->kind_ != BindingKind::Method)
                        throwError(builtins_.referenceError,
                                   "The super class has no method " +
                                       (n.name_ ? utf16ToUtf8(n.name_->text_) : "*") + ".",
                                   1070);
                    MethodInfo* mi = t->vtable_[b->index_];
                    Value r = invoke(mi, mi->scope_, obj, args);
                    if (in.op == Op::callsupervoid)
                        --sp;
                    else
                        sp[-1] = r;
                    break;
                }
                case Op::constructsuper: {
                    sp -= in.a;
                    std::span<const Value> args(sp, size_t(in.a));
                    Value obj = *--sp;
                    ClassObject* c = m->declaringClass_;
                    ClassObject* base = c ? c->base_ : nullptr;
                    if (base && base->iinit_) {
                        invoke(base->iinit_, base->scope_, obj, args);
                    } else {
                        for (ClassObject* k = base; k; k = k->base_)
                            if (k->construct_) {
                                k->construct_(*this, obj, args);
                                break;
                            }
                    }
                    break;
                }
                case Op::applytype: {
                    sp -= in.a;
                    sp[-1] = applyType(sp[-1], std::span<const Value>(sp, size_t(in.a)));
                    break;
                }
                case Op::newobject: {
                    Object* o = newObject();
                    Value* at = sp - 2 * in.a;
                    for (int32_t i = 0; i < in.a; ++i)
                        if (!o->dyn().set(toString(at[2 * i])->text_, at[2 * i + 1]))
                            stop("an object got more than " + std::to_string(kMaxDynamicProperties) +
                                 " properties");
                    heap_.noteGrowth(size_t(in.a) * 64);
                    sp = at;
                    *sp++ = Value::object(o);
                    break;
                }
                case Op::newarray: {
                    ArrayObject* a = newArray(size_t(in.a));
                    sp -= in.a;
                    a->elements_.assign(sp, sp + in.a);
                    *sp++ = Value::object(a);
                    break;
                }
                case Op::newfunction: {
                    MethodInfo* mi = const_cast<MethodInfo*>(static_cast<const MethodInfo*>(in.p));
                    ScopeChain* chain = captureScope(scope, scopes, sd, withs, true);
                    *sp++ = Value::object(newScriptFunction(mi, chain));
                    break;
                }
                case Op::newclass: {
                    Value base = sp[-1];
                    ClassObject* b = nullptr;
                    if (base.isObject() && base.o->kind() == ObjectKind::Class)
                        b = static_cast<ClassObject*>(base.o);
                    else if (!base.isNullish())
                        throwError(builtins_.verifyError, "A class's base is not a class.", 1107);
                    ScopeChain* chain = captureScope(scope, scopes, sd, withs, true);
                    sp[-1] = Value::object(newClass(m->abc_, uint32_t(in.a), b, chain));
                    break;
                }
                case Op::newactivation: {
                    if (!m->activationTraits_)
                        m->activationTraits_ = buildTraits(m->abc_, m->body_->traits, nullptr,
                                                           m->name_ + " activation", nullptr, nullptr);
                    Object* o = heap_.make<Object>(m->activationTraits_, nullptr, nullptr);
                    o->dynamic_ = false;
                    initSlots(o);
                    *sp++ = Value::object(o);
                    break;
                }
                case Op::newcatch: {
                    Handler& h = const_cast<Handler&>(d.handlers[size_t(in.a)]);
                    if (!h.catchTraits) {
                        h.catchTraits = newTraits(m->name_ + " catch");
                        if (h.varName && h.varName->name_) {
                            SlotInfo s;
                            s.name_ = h.varName->name_;
                            h.catchTraits->slots_.push_back(s);
                            Binding b;
                            b.kind_ = BindingKind::Slot;
                            h.catchTraits->bindings_[{h.varName->ns_, h.varName->name_}] = b;
                        }
                    }
                    Object* o = heap_.make<Object>(h.catchTraits, nullptr, nullptr);
                    o->dynamic_ = false;
                    initSlots(o);
                    *sp++ = Value::object(o);
                    break;
                }

                case Op::hasnext2:
                    *sp++ = Value::boolean(hasNext2(locals[in.a], locals[in.b]));
                    break;
                case Op::hasnext: {
                    Value idx = *--sp;
                    sp[-1] = Value::integer(sp[-1].isObject() ? nextPosition(sp[-1].o, toInt32(idx)) : 0);
                    break;
                }
                case Op::nextname:
                case Op::nextvalue: {
                    Value idx = *--sp;
                    sp[-1] = enumerated(sp[-1], toInt32(idx), in.op == Op::nextname);
                    break;
                }

                case Op::throw_:
                    throwValue(*--sp);
                case Op::returnvalue:
                    return sp[-1];
                case Op::returnvoid:
                    return Value();
                case Op::dxns:
                    setDefaultXmlNs(Value::string(const_cast<String*>(static_cast<const String*>(in.p))));
                    break;
                case Op::dxnslate:
                    setDefaultXmlNs(*--sp);
                    break;
                case Op::getdescendants: {
                    Name n;
                    Namespace* ns;
                    sp = nameOf(in, n, ns, sp);
                    sp[-1] = getDescendants(sp[-1], n);
                    break;
                }
                default:
                    throwError(builtins_.verifyError,
                               std::string("The instruction ") + opInfo(uint8_t(in.op)).name +
                                   " is not supported.",
                               1011);
                }
            }
        } catch (const ScriptThrow&) {
            uint32_t at = uint32_t(fr.ip - code);
            const Handler* found = nullptr;
            for (const Handler& h : d.handlers) {
                if (at < h.from || at >= h.to)
                    continue;
                if (h.type) {
                    Value thrown = thrown_;
                    TempRoot keep(*this, thrown);
                    ClassObject* c = resolveClass(h.type, m->abc_);
                    thrown_ = thrown;
                    if (c && !isType(thrown, c))
                        continue;
                }
                found = &h;
                break;
            }
            if (!found)
                throw;
            resumeAt = code + found->target;
            caught = true;
        }
    }
}

} // namespace spoolmar::avm2
