// The flash.utils functions over the language itself: getQualifiedClassName,
// getQualifiedSuperclassName, getDefinitionByName and getTimer.
#include <cmath>
#include <cstdint>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"

namespace spoolmar::avm2 {
namespace {

// A class given as itself, or the class of a value: "int", "flash.utils::Dictionary", "Main".
ClassObject* classOfArgument(Machine& m, Value v) {
    if (v.isObject() && v.o->kind() == ObjectKind::Class)
        return static_cast<ClassObject*>(v.o);
    if (v.tag == Tag::Number && v.d >= INT32_MIN && v.d <= INT32_MAX && v.d == std::trunc(v.d) &&
        !(v.d == 0 && std::signbit(v.d)))
        return m.builtins().intClass;
    return m.classOf(v);
}

Value getQualifiedClassName(Machine& m, Value, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (v.isUndefined())
        return m.str("void");
    if (v.isNull())
        return m.str("null");
    ClassObject* c = classOfArgument(m, v);
    return m.str(c ? c->name_ : "Object");
}

Value getQualifiedSuperclassName(Machine& m, Value, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (v.isNullish())
        return Value::null();
    ClassObject* c = classOfArgument(m, v);
    if (!c || !c->base_)
        return Value::null();
    return m.str(c->base_->name_);
}

Value getDefinitionByName(Machine& m, Value, std::span<const Value> args) {
    std::string full = m.toUtf8(arg(args, 0));
    size_t sep = full.rfind("::");
    size_t skip = 2;
    if (sep == std::string::npos) {
        sep = full.rfind('.');
        skip = 1;
    }
    Name n;
    if (sep == std::string::npos) {
        n = m.publicName(m.intern(full));
    } else {
        n.name_ = m.intern(std::string_view(full).substr(sep + skip));
        n.single_ = m.internNs(NsKind::Package, m.intern(std::string_view(full).substr(0, sep)));
        n.ns_ = &n.single_;
        n.nsCount_ = 1;
    }
    if (Object* holder = m.findDefinition(n))
        return m.getProperty(Value::object(holder), n);
    m.throwError(m.builtins().referenceError, "Variable " + full + " is not defined.", 1065);
}

// Milliseconds of the movie's time (the embedder's clock), whole.
Value getTimer(Machine& m, Value, std::span<const Value>) {
    double ms = m.clockMs();
    return Value::integer(ms > 0 && ms < 2147483647.0 ? int32_t(ms) : 0);
}

ClassObject* classArg(std::span<const Value> args, size_t i) {
    Value v = arg(args, i);
    return v.isObject() && v.o->kind() == ObjectKind::Class ? static_cast<ClassObject*>(v.o) : nullptr;
}

// registerClassAlias(alias, class): AMF writes the class's instances under the alias and reads the
// alias back as an instance of the class. A later registration of either replaces the earlier.
Value registerClassAlias(Machine& m, Value, std::span<const Value> args) {
    if (arg(args, 0).isNullish())
        m.throwError(m.builtins().typeError, "Parameter aliasName must be non-null.", 2007);
    ClassObject* c = classArg(args, 1);
    if (!c)
        m.throwError(m.builtins().typeError, "Parameter classObject must be non-null.", 2007);
    std::string alias = m.toUtf8(args[0]);
    if (auto old = m.aliasClasses_.find(alias); old != m.aliasClasses_.end())
        m.classAliases_.erase(old->second);
    if (auto old = m.classAliases_.find(c); old != m.classAliases_.end())
        m.aliasClasses_.erase(old->second);
    m.aliasClasses_[alias] = c;
    m.classAliases_[c] = alias;
    return Value();
}

Value getClassByAlias(Machine& m, Value, std::span<const Value> args) {
    if (arg(args, 0).isNullish())
        m.throwError(m.builtins().typeError, "Parameter aliasName must be non-null.", 2007);
    std::string alias = m.toUtf8(args[0]);
    auto it = m.aliasClasses_.find(alias);
    if (it == m.aliasClasses_.end())
        m.throwError(m.builtins().referenceError, "Class " + alias + " could not be found.", 1014);
    return Value::object(it->second);
}

} // namespace

void registerUtilsBuiltins(Machine& m) {
    struct {
        const char* name;
        const char* local;
        NativeFn fn;
    } fns[] = {
        {"flash.utils::getQualifiedClassName", "getQualifiedClassName", getQualifiedClassName},
        {"flash.utils::getQualifiedSuperclassName", "getQualifiedSuperclassName", getQualifiedSuperclassName},
        {"flash.utils::getDefinitionByName", "getDefinitionByName", getDefinitionByName},
        {"flash.utils::getTimer", "getTimer", getTimer},
        {"flash.net::registerClassAlias", "registerClassAlias", registerClassAlias},
        {"flash.net::getClassByAlias", "getClassByAlias", getClassByAlias}};
    for (const auto& f : fns)
        m.defineGlobal(f.name, Value::object(m.newNative(f.local, f.fn, 1)));
}

} // namespace spoolmar::avm2
