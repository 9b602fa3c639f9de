// Conversions and type tests that may need the machine: ToPrimitive (which runs valueOf and
// toString), coercion to declared types, and looking classes up by name.
#include <cmath>

#include "engine/avm2/conversions.h"
#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

Value Machine::toPrimitive(Value v, bool hintString) {
    if (!v.isObject())
        return v;
    if (v.o->kind() == ObjectKind::Boxed)
        return static_cast<BoxedObject*>(v.o)->value_;
    if (v.o->hooks_)
        return Value::string(v.o->hooks_->primitive(*this, v.o));
    const char* order[2] = {hintString ? "toString" : "valueOf", hintString ? "valueOf" : "toString"};
    TempRoot keep(*this, v);
    for (const char* name : order) {
        Value f = getPublic(v, name);
        if (f.isObject() && f.o->kind() == ObjectKind::Function) {
            Value r = call(f, v, {});
            if (!r.isObject())
                return r;
        }
    }
    throwError(builtins_.typeError, "Cannot convert " + typeName(v) + " to a primitive.", 1050);
}

double Machine::toNumber(Value v) {
    switch (v.tag) {
    case Tag::Undefined:
        return NAN;
    case Tag::Null:
        return 0;
    case Tag::Boolean:
        return v.b ? 1 : 0;
    case Tag::Int:
        return v.i;
    case Tag::UInt:
        return v.u;
    case Tag::Number:
        return v.d;
    case Tag::String:
        return stringToNumber(v.s->text_);
    case Tag::Namespace:
        return stringToNumber(v.ns->uri_->text_);
    case Tag::Object:
        return toNumber(toPrimitive(v, false));
    }
    return NAN;
}

String* Machine::toString(Value v) {
    switch (v.tag) {
    case Tag::Undefined:
        return intern("undefined");
    case Tag::Null:
        return intern("null");
    case Tag::Boolean:
        return intern(v.b ? "true" : "false");
    case Tag::Int:
        if (v.i >= 0 && v.i < 10)
            return intern(std::string(1, char('0' + v.i)));
        return newString(utf8ToUtf16(std::to_string(v.i)));
    case Tag::UInt:
        return newString(utf8ToUtf16(std::to_string(v.u)));
    case Tag::Number:
        return newString(numberToString(v.d));
    case Tag::String:
        return v.s;
    case Tag::Namespace:
        return v.ns->uri_;
    case Tag::Object:
        return toString(toPrimitive(v, true));
    }
    return intern("");
}

std::string Machine::toUtf8(Value v) {
    return utf16ToUtf8(toString(v)->text_);
}

int32_t Machine::toInt32Slow(Value v) {
    switch (v.tag) {
    case Tag::Int:
        return v.i;
    case Tag::UInt:
        return int32_t(v.u);
    case Tag::Boolean:
        return v.b;
    default:
        return doubleToInt32(toNumber(v));
    }
}

uint32_t Machine::toUInt32(Value v) {
    return uint32_t(toInt32(v));
}

Object* Machine::toObject(Value v) {
    if (v.isNullish())
        throwError(builtins_.typeError,
                   v.isNull() ? "Cannot access a property or method of a null object reference."
                              : "A term is undefined and has no properties.",
                   v.isNull() ? 1009 : 1010);
    if (v.isObject())
        return v.o;
    ClassObject* c = classOf(v);
    BoxedObject* b = heap_.make<BoxedObject>(c->instanceTraits_, c->prototype_, c);
    b->value_ = v;
    return b;
}

namespace {

bool isNumberTag(Tag t) {
    return t == Tag::Int || t == Tag::UInt || t == Tag::Number;
}

} // namespace

bool strictEquals(Value a, Value b) {
    if (isNumberTag(a.tag) && isNumberTag(b.tag))
        return a.numeric() == b.numeric();
    if (a.tag != b.tag)
        return false;
    switch (a.tag) {
    case Tag::Undefined:
    case Tag::Null:
        return true;
    case Tag::Boolean:
        return a.b == b.b;
    case Tag::String:
        return a.s == b.s || a.s->text_ == b.s->text_;
    case Tag::Namespace:
        return a.ns->uri_ == b.ns->uri_ || a.ns->uri_->text_ == b.ns->uri_->text_;
    case Tag::Object:
        return a.o == b.o;
    default:
        return false;
    }
}

bool Machine::looseEquals(Value a, Value b) {
    if (a.isObject() && a.o->hooks_)
        return a.o->hooks_->equals(*this, a.o, b);
    if (b.isObject() && b.o->hooks_)
        return b.o->hooks_->equals(*this, b.o, a);
    for (int guard = 0; guard < 4; ++guard) {
        if ((isNumberTag(a.tag) && isNumberTag(b.tag)) || a.tag == b.tag)
            return strictEquals(a, b);
        if (a.isNullish() && b.isNullish())
            return true;
        if (a.isNullish() || b.isNullish())
            return false;
        if (isNumberTag(a.tag) && b.isString())
            return a.numeric() == toNumber(b);
        if (a.isString() && isNumberTag(b.tag))
            return toNumber(a) == b.numeric();
        if (a.tag == Tag::Boolean)
            a = Value::number(a.b ? 1 : 0);
        else if (b.tag == Tag::Boolean)
            b = Value::number(b.b ? 1 : 0);
        else if (a.isObject())
            a = toPrimitiveDefault(a);
        else if (b.isObject())
            b = toPrimitiveDefault(b);
        else if (a.tag == Tag::Namespace || b.tag == Tag::Namespace)
            return toString(a)->text_ == toString(b)->text_;
        else
            return false;
    }
    return false;
}

int Machine::lessThan(Value a, Value b) {
    if (a.tag == Tag::Int && b.tag == Tag::Int)
        return a.i < b.i;
    a = toPrimitive(a, false);
    b = toPrimitive(b, false);
    if (a.isString() && b.isString())
        return a.s->text_ < b.s->text_;
    double x = toNumber(a), y = toNumber(b);
    if (std::isnan(x) || std::isnan(y))
        return -1;
    return x < y;
}

ClassObject* Machine::classOf(Value v) {
    switch (v.tag) {
    case Tag::Boolean:
        return builtins_.boolean;
    case Tag::Int:
        return builtins_.intClass;
    case Tag::UInt:
        return builtins_.uintClass;
    case Tag::Number:
        return builtins_.number;
    case Tag::String:
        return builtins_.string;
    case Tag::Namespace:
        return builtins_.namespaceClass;
    case Tag::Object:
        return v.o->class_ ? v.o->class_ : builtins_.object;
    default:
        return nullptr;
    }
}

bool Machine::isType(Value v, ClassObject* cls) {
    if (!cls)
        return true;
    if (cls == builtins_.object)
        return !v.isNullish();
    if (cls == builtins_.number)
        return v.isNumeric();
    if (cls == builtins_.intClass) {
        double d = v.isNumeric() ? v.numeric() : NAN;
        return d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0;
    }
    if (cls == builtins_.uintClass) {
        double d = v.isNumeric() ? v.numeric() : NAN;
        return d == std::trunc(d) && d >= 0 && d <= 4294967295.0;
    }
    ClassObject* c = classOf(v);
    return c && c->isSubclassOf(cls);
}

Value Machine::coerceTo(Value v, ClassObject* cls) {
    if (!cls)
        return v;
    if (cls == builtins_.intClass)
        return Value::integer(toInt32(v));
    if (cls == builtins_.uintClass)
        return Value::uinteger(toUInt32(v));
    if (cls == builtins_.number)
        return Value::number(toNumber(v));
    if (cls == builtins_.boolean) {
        Value args[1] = {v};
        return builtins_.boolean->call_(*this, Value(), std::span<const Value>(args, 1));
    }
    if (cls == builtins_.string)
        return v.isNullish() ? Value::null() : Value::string(toString(v));
    if (v.isNullish())
        return Value::null();
    if (isType(v, cls))
        return v;
    // An XMLList of one item is that XML, and an XML a list of itself, wherever a type asks.
    if ((cls == builtins_.xml || cls == builtins_.xmlList) && v.isObject() && v.o->hooks_)
        return cls->call_(*this, Value::object(cls), std::span<const Value>(&v, 1));
    throwError(builtins_.typeError,
               "Type Coercion failed: cannot convert " + typeName(v) + " to " + cls->name_ + ".", 1034);
}

Value Machine::coerceSlot(SlotInfo& slot, Value v, LoadedAbc*) {
    switch (slot.type_) {
    case SlotType::Any:
        return v;
    case SlotType::Int:
        return v.tag == Tag::Int ? v : Value::integer(toInt32(v));
    case SlotType::UInt:
        return Value::uinteger(toUInt32(v));
    case SlotType::Number:
        return v.tag == Tag::Number ? v : Value::number(toNumber(v));
    case SlotType::Boolean:
        return coerceTo(v, builtins_.boolean);
    case SlotType::String:
        return v.isNullish() ? Value::null() : Value::string(toString(v));
    case SlotType::Object:
        return v.isUndefined() ? Value::null() : v;
    case SlotType::Class:
        if (!slot.class_) {
            slot.class_ = resolveClass(slot.typeName_, nullptr);
            if (!slot.class_) {
                slot.type_ = SlotType::Object; // a type the domain does not have (Vector.<T>): kept as given
                return v.isUndefined() ? Value::null() : v;
            }
        }
        return coerceTo(v, slot.class_);
    }
    return v;
}

std::string Machine::typeName(Value v) {
    switch (v.tag) {
    case Tag::Undefined:
        return "undefined";
    case Tag::Null:
        return "null";
    default: {
        ClassObject* c = classOf(v);
        if (v.isObject() && v.o->kind() == ObjectKind::Class)
            return static_cast<ClassObject*>(v.o)->name_ + "$";
        return c ? c->name_ : "Object";
    }
    }
}

Object* Machine::findDefinition(const Name& n, bool runScript) {
    if (n.name_ && n.name_->interned_) {
        for (size_t i = 0; i < n.nsCount_; ++i) {
            auto it = definitions_.find({n.ns_[i], n.name_});
            if (it == definitions_.end())
                continue;
            auto [abc, index] = it->second;
            ScriptEnv& s = abc->scripts_[index];
            if (runScript)
                this->runScript(abc, s);
            return s.global_;
        }
    }
    if (builtinGlobal_ && hasProperty(Value::object(builtinGlobal_), n))
        return builtinGlobal_;
    return nullptr;
}

ClassObject* Machine::resolveClass(const Multiname* mn, LoadedAbc* abc) {
    if (mn && mn->resolved_)
        return mn->resolved_;
    if (mn && mn->kind_ == MnKind::TypeName && mn->generic_) {
        ClassObject* generic = resolveClass(mn->generic_, abc);
        std::vector<Value> params;
        for (const Multiname* t : mn->typeArgs_) {
            ClassObject* p = resolveClass(t, abc);
            params.push_back(p ? Value::object(p) : Value::null());
        }
        Value c = applyType(Value::object(generic), params);
        mn->resolved_ = static_cast<ClassObject*>(c.o);
        return mn->resolved_;
    }
    if (!mn || !mn->name_)
        return nullptr;
    Name n;
    n.name_ = mn->name_;
    if (mn->nsSet_) {
        n.ns_ = mn->nsSet_->ns_.data();
        n.nsCount_ = mn->nsSet_->ns_.size();
    } else {
        n.single_ = mn->ns_;
        n.ns_ = &n.single_;
        n.nsCount_ = mn->ns_ ? 1 : 0;
    }
    Object* holder = findDefinition(n);
    if (!holder)
        throwError(builtins_.referenceError,
                   "Class " + utf16ToUtf8(mn->name_->text_) + " could not be found.", 1014);
    Value c = getProperty(Value::object(holder), n);
    if (!c.isObject() || c.o->kind() != ObjectKind::Class)
        throwError(builtins_.typeError, utf16ToUtf8(mn->name_->text_) + " is not a class.", 1034);
    mn->resolved_ = static_cast<ClassObject*>(c.o);
    return mn->resolved_;
}

} // namespace spoolmar::avm2
