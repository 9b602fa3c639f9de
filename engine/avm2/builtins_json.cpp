// JSON.parse (with a reviver) and JSON.stringify (with a replacer function or array, toJSON and an
// indentation), over the shared reader, writer and reviver walk in engine/ecma.
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/xml_node.h"
#include "engine/ecma/json_parse.h"
#include "engine/ecma/json_revive.h"
#include "engine/ecma/json_stringify.h"
#include "engine/ecma/number_format.h"
#include "engine/ecma/utf16_text.h"

namespace spoolmar::avm2 {
namespace {

bool isFunction(Value v) {
    return v.isObject() && (v.o->kind() == ObjectKind::Function || v.o->kind() == ObjectKind::Class);
}
bool isArray(Value v) {
    return v.isObject() && v.o->kind() == ObjectKind::Array;
}
ArrayObject* asArray(Value v) {
    return static_cast<ArrayObject*>(v.o);
}

// Builds the parsed values. Nothing runs script here, so nothing collects while it builds; the result
// is rooted by the caller before the reviver runs.
class Builder final : public ecma::JsonBuilder {
public:
    explicit Builder(Machine& m) : m_(m) {}
    void nullValue() override { add(Value::null()); }
    void booleanValue(bool value) override { add(Value::boolean(value)); }
    void numberValue(double value) override { add(Value::number(value)); }
    void stringValue(std::string text) override { add(Value::string(m_.newString(ecma::toUtf16(text)))); }
    void beginArray() override { open(Value::object(m_.newArray())); }
    void endArray() override { close(); }
    void beginObject() override { open(Value::object(m_.newObject())); }
    void memberName(std::string name) override { names_.push_back(ecma::toUtf16(name)); }
    void endObject() override { close(); }
    Value result() const { return result_; }

private:
    void add(Value v) {
        if (open_.empty()) {
            result_ = v;
            return;
        }
        Value holder = open_.back();
        if (isArray(holder)) {
            asArray(holder)->elements_.push_back(v);
        } else {
            holder.o->dyn().set(names_.back(), v);
            names_.pop_back();
        }
    }
    void open(Value container) {
        add(container);
        open_.push_back(container);
    }
    void close() { open_.pop_back(); }

    Machine& m_;
    std::vector<Value> open_;
    std::vector<std::u16string> names_;
    Value result_;
};

// What the reviver walk and the writer ask of the machine's values.
struct Host {
    using Value = avm2::Value;
    Machine& m_;
    Value callback_; // the reviver or the replacer function (undefined: none)

    std::vector<std::string> ownKeys(const Value& v) {
        std::vector<std::string> keys;
        if (v.isObject() && v.o->dyn_)
            for (const auto& e : v.o->dyn_->entries())
                if (e.live_ && e.enumerable_)
                    keys.push_back(ecma::toUtf8(e.key_));
        return keys;
    }
    Value get(const Value& holder, const std::string& key) {
        if (isArray(holder)) {
            int64_t i = arrayIndexOf(ecma::toUtf16(key));
            auto& el = asArray(holder)->elements_;
            if (i >= 0)
                return size_t(i) < el.size() ? el[size_t(i)] : Value();
        }
        if (holder.o->dyn_)
            if (Value* v = holder.o->dyn_->find(ecma::toUtf16(key)))
                return *v;
        return m_.getProperty(holder, m_.publicName(m_.intern(key)));
    }
    // --- the reviver walk ---
    bool isArray(const Value& v) { return avm2::isArray(v); }
    bool isObject(const Value& v) { return v.isObject() && !isFunction(v); }
    bool isUndefined(const Value& v) { return v.isUndefined(); }
    uint32_t arrayLength(const Value& v) { return uint32_t(asArray(v)->elements_.size()); }
    void put(const Value& holder, const std::string& key, const Value& value) {
        int64_t i = avm2::isArray(holder) ? arrayIndexOf(ecma::toUtf16(key)) : -1;
        if (i >= 0 && size_t(i) < asArray(holder)->elements_.size())
            asArray(holder)->elements_[size_t(i)] = value;
        else
            holder.o->dyn().set(ecma::toUtf16(key), value);
    }
    void remove(const Value& holder, const std::string& key) {
        int64_t i = avm2::isArray(holder) ? arrayIndexOf(ecma::toUtf16(key)) : -1;
        if (i >= 0 && size_t(i) < asArray(holder)->elements_.size())
            asArray(holder)->elements_[size_t(i)] = Value();
        else if (holder.o->dyn_)
            holder.o->dyn_->erase(ecma::toUtf16(key));
    }
    std::optional<Value> revive(const Value& holder, const std::string& key, const Value& value) {
        Value args[2] = {Value::string(m_.newString(ecma::toUtf16(key))), value};
        return m_.call(callback_, holder, args);
    }
    // --- the writer ---
    ecma::JsonKind kind(const Value& given) {
        Value v = given;
        if (v.isObject() && v.o->kind() == ObjectKind::Boxed)
            v = static_cast<BoxedObject*>(v.o)->value_;
        switch (v.tag) {
        case Tag::Undefined:
            return ecma::JsonKind::undefined;
        case Tag::Null:
            return ecma::JsonKind::null;
        case Tag::Boolean:
            return ecma::JsonKind::boolean;
        case Tag::Int:
        case Tag::UInt:
        case Tag::Number:
            return ecma::JsonKind::number;
        case Tag::String:
            return ecma::JsonKind::string;
        case Tag::Object:
            return isFunction(v)      ? ecma::JsonKind::function
                   : avm2::isArray(v) ? ecma::JsonKind::array
                                      : ecma::JsonKind::object;
        default:
            return ecma::JsonKind::string; // namespaces, QNames: their text
        }
    }
    double number(const Value& v) { return m_.toNumber(v); }
    bool boolean(const Value& v) { return v.isObject() ? static_cast<BoxedObject*>(v.o)->value_.b : v.b; }
    std::string string(const Value& v) { return ecma::toUtf8(m_.toString(v)->text_); }
    Value element(const Value& array, uint32_t i) { return asArray(array)->elements_[i]; }
    const void* identity(const Value& v) { return v.o; }
    std::optional<Value> prepare(const Value& holder, const std::string& key, const Value& value) {
        Value v = value;
        Value keyText = Value::string(m_.newString(ecma::toUtf16(key)));
        if (v.isObject() && !isFunction(v)) {
            // XML and XMLList answer names with their children: their toJSON is on the prototype.
            Value from = isXmlValue(v) && v.o->proto_ ? Value::object(v.o->proto_) : v;
            Value toJson = m_.getPublic(from, "toJSON");
            if (isFunction(toJson))
                v = m_.call(toJson, v, {&keyText, 1});
        }
        if (!callback_.isUndefined()) {
            Machine::TempRoot keep(m_, v);
            Value args[2] = {keyText, v};
            v = m_.call(callback_, holder, args);
        }
        return v;
    }
};

Value jsonParse(Machine& m, Value, std::span<const Value> args) {
    std::string text = m.toUtf8(arg(args, 0));
    Builder builder(m);
    if (auto error = ecma::parseJson(text, builder))
        m.throwError(m.builtins().syntaxError, "Invalid JSON parse input.", 1132);
    Value result = builder.result();
    Value reviver = arg(args, 1);
    if (!isFunction(reviver))
        return result;
    Object* root = m.newObject();
    root->dyn().set(u"", result);
    Machine::TempRoot keep(m, Value::object(root));
    Host host{m, reviver};
    ecma::JsonReviveOutcome outcome;
    auto revived = ecma::jsonRevive(host, Value::object(root), outcome);
    if (!revived)
        m.throwError(m.builtins().rangeError, outcome.error, 1023);
    return *revived;
}

Value jsonStringify(Machine& m, Value, std::span<const Value> args) {
    Value value = arg(args, 0), replacer = arg(args, 1), space = arg(args, 2);
    ecma::JsonStringifyOptions options;
    Host host{m, Value()};
    if (isFunction(replacer)) {
        host.callback_ = replacer;
    } else if (isArray(replacer)) {
        std::vector<std::string> names;
        for (Value name : asArray(replacer)->elements_)
            if (name.isString() || name.isNumeric() ||
                (name.isObject() && name.o->kind() == ObjectKind::Boxed))
                ecma::addJsonProperty(names, m.toUtf8(name));
        options.propertyList = std::move(names);
    } else if (!replacer.isNullish()) {
        m.throwError(m.builtins().typeError,
                     "Replacer argument to JSON stringifier must be an "
                     "array or a two parameter function.",
                     1131);
    }
    if (space.isObject() && space.o->kind() == ObjectKind::Boxed)
        space = static_cast<BoxedObject*>(space.o)->value_;
    if (space.isNumeric())
        options.gap = ecma::jsonGapFromNumber(space.numeric());
    else if (space.isString())
        options.gap = ecma::jsonGapFromString(ecma::toUtf8(space.s->text_));
    Object* wrapper = m.newObject();
    wrapper->dyn().set(u"", value);
    Machine::TempRoot keep(m, Value::object(wrapper));
    ecma::JsonStringifyOutcome out = ecma::jsonStringify(host, Value::object(wrapper), value, options);
    if (!out.error.empty()) {
        if (out.error.find("cyclic") != std::string::npos)
            m.throwError(m.builtins().typeError, "Cyclic structure cannot be converted to JSON string.",
                         1129);
        m.throwError(m.builtins().rangeError, out.error, 1023);
    }
    if (!out.text)
        return Value();
    return Value::string(m.newString(ecma::toUtf16(*out.text)));
}

} // namespace

void registerJsonBuiltins(Machine& m) {
    ClassObject* json = m.defineClass("JSON", m.builtins().object, nullptr, nullptr);
    json->final_ = true;
    m.defineMethod(json, "parse", jsonParse, 2);
    m.defineMethod(json, "stringify", jsonStringify, 3);
}

} // namespace spoolmar::avm2
