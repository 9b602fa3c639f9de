// Calls: natives and script methods, and the frame a script method runs in: its arguments counted,
// defaulted and coerced to the parameters' types, its rest or arguments array made.
#include "engine/avm2/frame.h"
#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {
namespace {

struct DepthGuard {
    Machine& m;
    Frame* savedTop;
    Value* savedStackTop;
    ~DepthGuard() {
        --m.depth_;
        m.topFrame_ = savedTop;
        m.stackTop_ = savedStackTop;
    }
};

} // namespace

void Machine::resolveParams(MethodInfo* m) {
    m->paramsResolved_ = true;
    m->params_.resize(m->info_->paramTypes.size());
    for (size_t i = 0; i < m->params_.size(); ++i) {
        SlotInfo& s = m->params_[i];
        uint32_t t = m->info_->paramTypes[i];
        const Multiname* mn = t ? &m->abc_->multinames_[t] : nullptr;
        s.typeName_ = mn;
        s.type_ = SlotType::Any;
        if (mn && mn->name_ && mn->kind_ == MnKind::QName && mn->ns_ == publicNs_) {
            const std::u16string& n = mn->name_->text_;
            s.type_ = n == u"int"       ? SlotType::Int
                      : n == u"uint"    ? SlotType::UInt
                      : n == u"Number"  ? SlotType::Number
                      : n == u"Boolean" ? SlotType::Boolean
                      : n == u"String"  ? SlotType::String
                      : n == u"Object"  ? SlotType::Object
                                        : SlotType::Class;
        } else if (mn) {
            s.type_ = SlotType::Class;
        }
    }
}

Value Machine::invoke(MethodInfo* m, ScopeChain* scope, Value thisValue, std::span<const Value> args) {
    if (m->native_) {
        if (depth_ >= kMaxCallDepth)
            stop("calls nested deeper than " + std::to_string(kMaxCallDepth));
        ++depth_;
        struct Down {
            int& d;
            ~Down() { --d; }
        } down{depth_};
        return m->native_(*this, thisValue, args);
    }
    return execute(m, scope, thisValue, args);
}

Value Machine::execute(MethodInfo* m, ScopeChain* scope, Value thisValue, std::span<const Value> args) {
    if (depth_ >= kMaxCallDepth)
        stop("calls nested deeper than " + std::to_string(kMaxCallDepth));
    if (--fuel_ < 0)
        stop("it ran too long");
    ensureVerified(m);
    if (!m->paramsResolved_)
        resolveParams(m);
    const DecodedBody& d = *m->decoded_;
    const size_t need = d.localCount + 2 * size_t(d.scopeSize) + d.maxStack;
    if (size_t(stackLimit_ - stackTop_) < need)
        stop("its stack grew past " + std::to_string(kMaxStackValues) + " values");

    Frame fr;
    fr.caller = topFrame_;
    fr.method = m;
    fr.scope = scope;
    fr.locals = stackTop_;
    fr.scopes = fr.locals + d.localCount;
    fr.withs = fr.scopes + d.scopeSize;
    fr.stack = fr.withs + d.scopeSize;
    fr.sp = fr.stack;
    for (Value* v = fr.locals; v < fr.scopes; ++v)
        *v = Value();
    ++depth_;
    DepthGuard guard{*this, topFrame_, stackTop_};
    stackTop_ += need;
    topFrame_ = &fr;

    // Arguments: counted, coerced to the parameters' types, defaults for the missing optional ones.
    // They are all in this frame's locals (where the collector sees them) before anything may run.
    const AbcMethod& info = *m->info_;
    const size_t params = info.paramTypes.size();
    const size_t required = params - info.optionals.size();
    const bool extra =
        info.flags & (method_flags::kNeedRest | method_flags::kNeedArguments | method_flags::kIgnoreRest);
    if (args.size() < required || (args.size() > params && !extra))
        throwError(builtins_.argumentError,
                   "Argument count mismatch on " + (m->name_.empty() ? std::string("function") : m->name_) +
                       ". Expected " + std::to_string(args.size() < required ? required : params) + ", got " +
                       std::to_string(args.size()) + ".",
                   1063);
    if (thisValue.isNullish() && scope && !scope->values_.empty())
        thisValue = scope->values_[0];
    fr.locals[0] = thisValue;
    for (size_t i = 0; i < params; ++i)
        fr.locals[1 + i] = i < args.size() ? args[i] : constantValue(m->abc_, info.optionals[i - required]);
    if (info.flags & (method_flags::kNeedRest | method_flags::kNeedArguments)) {
        size_t from = (info.flags & method_flags::kNeedRest) ? params : 0;
        ArrayObject* a = newArray(args.size() > from ? args.size() - from : 0);
        for (size_t i = from; i < args.size(); ++i)
            a->elements_.push_back(args[i]);
        fr.locals[1 + params] = Value::object(a);
    }
    for (size_t i = 0; i < params; ++i)
        if (m->params_[i].type_ != SlotType::Any)
            fr.locals[1 + i] = coerceSlot(m->params_[i], fr.locals[1 + i], m->abc_);
    safePoint();
    return run(fr);
}

std::string Machine::callStack() const {
    std::string out;
    int shown = 0;
    for (const Frame* f = topFrame_; f && shown < kMaxStackTraceFrames; f = f->caller, ++shown) {
        const std::string& name = f->method ? f->method->name_ : std::string();
        out += "\tat " + (name.empty() ? std::string("Function/<anonymous>") : name) + "()\n";
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace spoolmar::avm2
