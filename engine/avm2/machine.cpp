#include "engine/avm2/machine.h"

#include <chrono>
#include <cstdlib>

#include "engine/avm2/abc_reader.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/frame.h"
#include "engine/avm2/timer_queue.h"
#include "engine/avm2/verifier.h"

namespace spoolmar::avm2 {

Machine::Machine(MachineOptions options) : options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = [started = std::chrono::steady_clock::now()] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        };
    // Zeroed memory is undefined: the stack costs nothing until a frame touches it.
    stackBase_ = static_cast<Value*>(std::calloc(kMaxStackValues, sizeof(Value)));
    if (!stackBase_)
        std::abort();
    stackTop_ = stackBase_;
    stackLimit_ = stackBase_ + kMaxStackValues;
    heap_.setThreshold(kCollectEveryBytes);
    publicNs_ = internNs(NsKind::Package, intern(std::u16string_view()));
    as3Ns_ = internNs(NsKind::Namespace, intern("http://adobe.com/AS3/2006/builtin"));
    registerBuiltins();
    beginTick();
}

Machine::~Machine() {
    std::free(stackBase_);
}

String* Machine::intern(std::u16string_view s) {
    std::u16string key(s);
    auto it = interned_.find(key);
    if (it != interned_.end())
        return it->second;
    String* str = heap_.make<String>(key);
    str->interned_ = true;
    interned_.emplace(std::move(key), str);
    return str;
}

String* Machine::intern(std::string_view utf8) {
    return intern(utf8ToUtf16(utf8));
}

String* Machine::findInterned(const std::u16string& s) const {
    auto it = interned_.find(s);
    return it == interned_.end() ? nullptr : it->second;
}

String* Machine::newString(std::u16string s) {
    if (s.size() > kMaxStringBytes / 2)
        stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
    heap_.noteGrowth(s.size() * 2);
    return heap_.make<String>(std::move(s));
}

Namespace* Machine::internNs(NsKind kind, String* uri) {
    if (kind == NsKind::Namespace)
        kind = NsKind::Package; // the same namespace, however it is written
    if (kind == NsKind::Private) {
        Namespace* ns = heap_.make<Namespace>(kind, uri);
        namespaces_.push_back(ns);
        return ns;
    }
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(uri)) << 5 ^ uint64_t(kind);
    auto it = nsIndex_.find(key);
    if (it != nsIndex_.end())
        return it->second;
    Namespace* ns = heap_.make<Namespace>(kind, uri);
    namespaces_.push_back(ns);
    nsIndex_.emplace(key, ns);
    return ns;
}

Traits* Machine::newTraits(const std::string& name, Traits* base) {
    auto t = std::make_unique<Traits>(base ? *base : Traits{});
    t->name_ = name;
    t->base_ = base;
    traits_.push_back(std::move(t));
    return traits_.back().get();
}

MethodInfo* Machine::newNativeMethod(const char* name, NativeFn fn, int arity) {
    auto m = std::make_unique<MethodInfo>();
    m->name_ = name;
    m->native_ = fn;
    m->nativeArity_ = arity;
    m->paramsResolved_ = true;
    natives_.push_back(std::move(m));
    return natives_.back().get();
}

Object* Machine::newObject() {
    Object* o = heap_.make<Object>(
        builtins_.plainTraits, builtins_.object ? builtins_.object->prototype_ : nullptr, builtins_.object);
    return o;
}

ArrayObject* Machine::newArray(size_t reserve) {
    ArrayObject* a = heap_.make<ArrayObject>(builtins_.array->instanceTraits_, builtins_.array->prototype_,
                                             builtins_.array);
    if (reserve) {
        a->elements_.reserve(reserve);
        heap_.noteGrowth(reserve * sizeof(Value));
    }
    return a;
}

FunctionObject* Machine::newNative(const char* name, NativeFn fn, int arity) {
    FunctionObject* f = heap_.make<FunctionObject>(
        builtins_.function ? builtins_.function->instanceTraits_ : builtins_.plainTraits,
        builtins_.function ? builtins_.function->prototype_ : nullptr, builtins_.function);
    f->method_ = newNativeMethod(name, fn, arity);
    return f;
}

Object* Machine::newScriptFunction(MethodInfo* m, ScopeChain* scope) {
    FunctionObject* f = heap_.make<FunctionObject>(builtins_.function->instanceTraits_,
                                                   builtins_.function->prototype_, builtins_.function);
    f->method_ = m;
    f->scope_ = scope;
    return f; // its prototype is made when first asked for (functionPrototype)
}

Object* Machine::functionPrototype(FunctionObject* f) {
    if (Value* p = f->dyn_ ? f->dyn_->find(u"prototype") : nullptr)
        return p->isObject() ? p->o : nullptr;
    Object* proto = newObject();
    proto->dyn().set(u"constructor", Value::object(f), false);
    f->dyn().set(u"prototype", Value::object(proto), false);
    return proto;
}

FunctionObject* Machine::boundMethod(Object* receiver, MethodInfo* m) {
    if (receiver && receiver->bound_)
        for (const auto& [method, closure] : *receiver->bound_)
            if (method == m)
                return static_cast<FunctionObject*>(closure);
    FunctionObject* f = heap_.make<FunctionObject>(builtins_.function->instanceTraits_,
                                                   builtins_.function->prototype_, builtins_.function);
    f->method_ = m;
    f->scope_ = nullptr;
    f->boundThis_ = Value::object(receiver);
    f->bound_ = true;
    if (receiver) {
        if (!receiver->bound_)
            receiver->bound_ = std::make_unique<std::vector<std::pair<MethodInfo*, Object*>>>();
        if (receiver->bound_->size() < 64) // a few methods an object; past that they are made anew
            receiver->bound_->push_back({m, f});
    }
    return f;
}

ScopeChain* Machine::captureScope(ScopeChain* outer, const Value* scopes, int count, const Value* withs,
                                  bool byRunningFrame) {
    ScopeChain* s = heap_.make<ScopeChain>();
    if (outer) {
        s->values_ = outer->values_;
        s->with_ = outer->with_;
        s->dxns_ = outer->dxns_;
    }
    if (byRunningFrame && topFrame_)
        s->dxns_ = topFrame_->defaultXmlNs();
    for (int i = 0; i < count; ++i) {
        s->values_.push_back(scopes[i]);
        s->with_.push_back(withs && withs[i].tag == Tag::Boolean && withs[i].b);
    }
    heap_.noteGrowth(s->values_.size() * sizeof(Value));
    return s;
}

Object* Machine::newError(ClassObject* cls, const std::string& message, int id) {
    Value args[2] = {str(message), Value::integer(id)};
    Value v = construct(Value::object(cls), std::span<const Value>(args, 2));
    return v.isObject() ? v.o : newObject();
}

void Machine::throwValue(Value v) {
    thrown_ = v;
    throw ScriptThrow{};
}

void Machine::throwError(ClassObject* cls, const std::string& message, int id) {
    std::string text = id ? "Error #" + std::to_string(id) + ": " + message : message;
    throwValue(Value::object(newError(cls, text, id)));
}

void Machine::stop(const std::string& why) {
    stopReason_ = "script stopped: " + why;
    throw ScriptStop{};
}

Value Machine::constantValue(LoadedAbc* abc, const AbcConstant& c) {
    const AbcFile& f = abc->file_;
    switch (c.kind) {
    case ConstKind::Undefined:
        return Value();
    case ConstKind::Utf8:
        return Value::string(abc->strings_[c.index]);
    case ConstKind::Int:
        return Value::integer(f.ints[c.index]);
    case ConstKind::UInt:
        return Value::uinteger(f.uints[c.index]);
    case ConstKind::Double:
        return Value::number(f.doubles[c.index]);
    case ConstKind::False:
        return Value::boolean(false);
    case ConstKind::True:
        return Value::boolean(true);
    case ConstKind::Null:
        return Value::null();
    default:
        return abc->namespaces_[c.index] ? Value::nspace(abc->namespaces_[c.index]) : Value();
    }
}

ReadResult<int> Machine::load(std::span<const uint8_t> bytes, const std::string& name, bool lazy,
                              Outcome* entry) {
    auto file = ReadAbc(bytes);
    if (!file)
        return ReadError{file.error()};
    auto abc = std::make_unique<LoadedAbc>();
    abc->file_ = std::move(file.value());
    abc->name_ = name;
    AbcFile& f = abc->file_;
    for (const std::string& s : f.strings)
        abc->strings_.push_back(intern(s));
    abc->strings_[0] = nullptr; // no name: "*"
    abc->namespaces_.push_back(nullptr);
    for (size_t i = 1; i < f.namespaces.size(); ++i) {
        String* uri =
            f.namespaces[i].name ? abc->strings_[f.namespaces[i].name] : intern(std::u16string_view());
        abc->namespaces_.push_back(internNs(f.namespaces[i].kind, uri));
    }
    abc->nsSets_.resize(f.nsSets.size());
    for (size_t i = 0; i < f.nsSets.size(); ++i)
        for (uint32_t n : f.nsSets[i])
            abc->nsSets_[i].ns_.push_back(abc->namespaces_[n]);
    abc->multinames_.resize(f.multinames.size());
    for (size_t i = 0; i < f.multinames.size(); ++i) {
        const AbcMultiname& a = f.multinames[i];
        Multiname& m = abc->multinames_[i];
        m.kind_ = a.kind;
        m.attribute_ = a.isAttribute();
        m.runtimeParts_ = a.runtimeParts();
        m.runtimeNs_ = a.runtimeNamespace();
        m.runtimeName_ = a.runtimeName();
        if (a.kind == MnKind::QName || a.kind == MnKind::QNameA)
            m.ns_ = abc->namespaces_[a.ns];
        if (a.kind == MnKind::QName || a.kind == MnKind::QNameA || a.kind == MnKind::RTQName ||
            a.kind == MnKind::RTQNameA || a.kind == MnKind::Multiname || a.kind == MnKind::MultinameA)
            m.name_ = abc->strings_[a.name];
        if (a.kind == MnKind::Multiname || a.kind == MnKind::MultinameA || a.kind == MnKind::MultinameL ||
            a.kind == MnKind::MultinameLA)
            m.nsSet_ = &abc->nsSets_[a.nsSet];
        if (a.kind == MnKind::TypeName) {
            m.generic_ = &abc->multinames_[a.typeName];
            for (uint32_t t : a.typeArgs)
                m.typeArgs_.push_back(t ? &abc->multinames_[t] : nullptr);
        }
    }
    for (size_t i = 0; i < f.methods.size(); ++i) {
        auto m = std::make_unique<MethodInfo>();
        m->abc_ = abc.get();
        m->index_ = uint32_t(i);
        m->info_ = &f.methods[i];
        m->body_ = f.methods[i].body >= 0 ? &f.bodies[size_t(f.methods[i].body)] : nullptr;
        m->name_ = f.strings[f.methods[i].name];
        abc->methods_.push_back(std::move(m));
    }
    // Instance and class initialisers, and script inits, are methods with bodies.
    auto needsBody = [&](uint32_t method, const char* what) -> std::string {
        if (!abc->methods_[method]->body_)
            return std::string(what) + " method " + std::to_string(method) + " has no body";
        return {};
    };
    for (size_t i = 0; i < f.classes.size(); ++i) {
        std::string why;
        if (!(f.instances[i].flags & instance_flags::kInterface)) // an interface's has none
            why = needsBody(f.instances[i].iinit, "an instance initialiser");
        if (why.empty())
            why = needsBody(f.classes[i].cinit, "a class initialiser");
        if (!why.empty())
            return ReadError{"ABC block: " + why};
    }
    for (const AbcScript& s : f.scripts)
        if (std::string why = needsBody(s.init, "a script's"); !why.empty())
            return ReadError{"ABC block: " + why};
    abc->classes_.assign(f.classes.size(), nullptr);
    LoadedAbc* a = abc.get();
    blocks_.push_back(std::move(abc));
    int block = int(blocks_.size() - 1);
    // Scripts: their global objects and the names they define, now; their inits when needed.
    Outcome setup = enter([&] {
        for (uint32_t i = 0; i < f.scripts.size(); ++i) {
            ScriptEnv env;
            env.index_ = i;
            Object* global = heap_.make<Object>(nullptr, builtins_.object->prototype_, nullptr);
            env.global_ = global;
            a->scripts_.push_back(env);
            ScopeChain* chain = captureScope(nullptr, nullptr, 0, nullptr);
            chain->values_.push_back(Value::object(global));
            chain->with_.push_back(0);
            global->traits_ = buildTraits(a, f.scripts[i].traits, nullptr,
                                          name + " script " + std::to_string(i), nullptr, chain);
            global->traits_->sealed_ = false;
            initSlots(global);
        }
        // Only a block whose scripts were all set up names anything in the domain.
        for (uint32_t i = 0; i < f.scripts.size(); ++i)
            for (const AbcTrait& t : f.scripts[i].traits) {
                const Multiname& mn = a->multinames_[t.name];
                definitions_.emplace(NameKey{mn.ns_, mn.name_}, std::make_pair(a, i));
            }
        return Value();
    });
    if (!setup.ok()) {
        blocks_.pop_back();
        return ReadError{setup.message};
    }
    if (!lazy && !f.scripts.empty()) {
        Outcome o = runEntry(block);
        if (entry)
            *entry = o;
    }
    return block;
}

std::string Machine::verifyAll(int block) {
    if (block < 0 || size_t(block) >= blocks_.size())
        return "no such block";
    for (auto& m : blocks_[size_t(block)]->methods_) {
        if (!m->body_ || m->decoded_)
            continue;
        if (m->refused_.empty())
            m->refused_ = Verify(*m->abc_, *m);
        if (!m->refused_.empty())
            return m->refused_;
    }
    return {};
}

void Machine::ensureVerified(MethodInfo* m) {
    if (m->decoded_)
        return;
    if (!m->body_)
        throwError(builtins_.verifyError, "Method " + m->name_ + " has no body", 1001);
    if (m->refused_.empty())
        m->refused_ = Verify(*m->abc_, *m);
    if (!m->refused_.empty())
        throwError(builtins_.verifyError, m->refused_, 1030);
}

void Machine::runScript(LoadedAbc* abc, ScriptEnv& s) {
    if (s.state_ != ScriptEnv::State::NotRun)
        return;
    s.state_ = ScriptEnv::State::Running;
    MethodInfo* init = abc->methods_[abc->file_.scripts[s.index_].init].get();
    try {
        execute(init, nullptr, Value::object(s.global_), {});
    } catch (...) {
        s.state_ = ScriptEnv::State::Failed;
        throw;
    }
    s.state_ = ScriptEnv::State::Done;
}

Outcome Machine::runEntry(int block) {
    if (block < 0 || size_t(block) >= blocks_.size())
        return {Outcome::Kind::Threw, "no such block", {}, {}};
    LoadedAbc* abc = blocks_[size_t(block)].get();
    if (abc->scripts_.empty())
        return {};
    return enter([&] {
        runScript(abc, abc->scripts_.back());
        return Value();
    });
}

Outcome Machine::runScriptAt(int block, int index) {
    if (index < 0 || index >= scriptCount(block))
        return {Outcome::Kind::Threw, "no such script", {}, {}};
    LoadedAbc* abc = blocks_[size_t(block)].get();
    return enter([&] {
        runScript(abc, abc->scripts_[size_t(index)]);
        return Value();
    });
}

Outcome Machine::callFunction(Value fn, Value thisValue, std::span<const Value> args) {
    return enter([&] { return call(fn, thisValue, args); });
}

Outcome Machine::callGlobal(const std::string& name, std::span<const Value> args) {
    return enter([&] {
        Name n = publicName(intern(name));
        Object* holder = findDefinition(n);
        if (!holder)
            throwError(builtins_.referenceError, "Variable " + name + " is not defined.", 1065);
        return callProperty(Value::object(holder), n, args);
    });
}

Outcome Machine::enter(const std::function<Value()>& body) {
    if (depth_ > 0) // a nested entry (a native calling back) shares the outer one's budget
        return {Outcome::Kind::Ok, {}, body(), {}};
    fuel_ = int64_t(std::min<uint64_t>(options_.entryBudget, uint64_t(std::max<int64_t>(tickFuel_, 0))));
    int64_t start = fuel_;
    Outcome out;
    try {
        out.value = body();
    } catch (const ScriptThrow&) {
        out.kind = Outcome::Kind::Threw;
        out.value = thrown_;
        out.stack = stackOf(out.value);
        thrown_ = Value();
        try {
            ++depth_;
            out.message = toUtf8(out.value);
            --depth_;
        } catch (...) {
            depth_ = 0;
            out.message = "an error whose text could not be had";
        }
    } catch (const ScriptStop&) {
        out.kind = Outcome::Kind::Stopped;
        out.message = stopReason_;
    }
    tickFuel_ -= start - fuel_;
    depth_ = 0;
    topFrame_ = nullptr;
    stackTop_ = stackBase_;
    tempRoots_.clear();
    return out;
}

void Machine::traceRoots(Heap& h) {
    for (auto& [k, s] : interned_)
        h.mark(s);
    for (Namespace* ns : namespaces_)
        h.mark(ns);
    for (Object* o : roots_)
        h.mark(o);
    h.mark(builtinGlobal_);
    h.mark(cellOf(thrown_));
    for (const Value& v : tempRoots_)
        h.mark(cellOf(v));
    for (const Value& v : kept_)
        h.mark(cellOf(v));
    for (auto& b : blocks_) {
        for (ScriptEnv& s : b->scripts_)
            h.mark(s.global_);
        for (ClassObject* c : b->classes_)
            h.mark(c);
        for (auto& m : b->methods_) {
            h.mark(m->declaringClass_);
            h.mark(m->scope_);
        }
    }
    for (auto& [alias, c] : aliasClasses_)
        h.mark(c);
    for (auto& t : traits_) {
        for (SlotInfo& s : t->slots_) {
            h.mark(cellOf(s.init_));
            h.mark(s.class_);
        }
    }
    for (Frame* f = topFrame_; f; f = f->caller) {
        h.mark(f->scope);
        h.mark(cellOf(f->thisClosure));
        if (!f->locals)
            continue;
        for (Value* v = f->locals; v < f->locals + f->method->decoded_->localCount; ++v)
            h.mark(cellOf(*v));
        for (int i = 0; i < f->scopeDepth; ++i)
            h.mark(cellOf(f->scopes[i]));
        for (Value* v = f->stack; v < f->sp; ++v)
            h.mark(cellOf(*v));
    }
}

uint32_t Machine::keep(Value v) {
    if (!freeKept_.empty()) {
        uint32_t id = freeKept_.back();
        freeKept_.pop_back();
        kept_[id] = v;
        return id;
    }
    kept_.push_back(v);
    return uint32_t(kept_.size() - 1);
}

void Machine::release(uint32_t id) {
    if (id < kept_.size() && !kept_[id].isUndefined()) {
        kept_[id] = Value();
        freeKept_.push_back(id);
    }
}

void Machine::setDefaultXmlNs(Value uri) {
    if (!topFrame_)
        return;
    topFrame_->dxns = internNs(NsKind::Namespace,
                               uri.isString() && uri.s->interned_ ? uri.s : intern(toString(uri)->text_));
}

Namespace* Machine::defaultXmlNs() const {
    return topFrame_ ? topFrame_->defaultXmlNs() : nullptr;
}

void Machine::collectGarbage() {
    if (depth_ == 0 && !topFrame_)
        heap_.collect([&](Heap& h) { traceRoots(h); });
}

void Machine::collect() {
    size_t live = heap_.collect([&](Heap& h) { traceRoots(h); });
    if (live > options_.heapBudget)
        stop("it used more than " + std::to_string(options_.heapBudget >> 20) + " MB of memory");
}

} // namespace spoolmar::avm2
