// Machine: the ActionScript 3 virtual machine. It takes in ABC blocks (load), runs their scripts
// (the last script of a block at once, the others when a name they define is first needed), and
// gives its embedder calls into script functions. Everything a script does is bounded by
// abc_limits.h: an entry point that runs too long, nests calls too deep or grows the heap too far is
// stopped with a reason, and the machine stays usable for the next entry.
//
// Errors: a script's uncaught exception ends the entry with Outcome::Threw and the error's text;
// a limit ends it with Outcome::Stopped ("script stopped: ...").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/avm2/abc_limits.h"
#include "engine/avm2/loaded_abc.h"
#include "engine/io/read_result.h"

namespace spoolmar::avm2 {

struct MachineOptions {
    uint64_t entryBudget = kInstructionBudgetPerEntry;
    uint64_t tickBudget = kInstructionBudgetPerTick;
    size_t heapBudget = kMaxHeapBytes;
    // Where trace() writes, one call a line. Nothing is written when empty.
    std::function<void(const std::string&)> trace;
    // The movie's time in milliseconds, which getTimer gives (a player counts it as its timers do).
    // When empty: real time since the machine was made.
    std::function<double()> clock;
};

struct Outcome {
    enum class Kind { Ok, Threw, Stopped } kind = Kind::Ok;
    std::string message; // the error's text (Threw) or why the script stopped (Stopped)
    Value value;         // the entry's result (Ok) or what was thrown (Threw)
    std::string stack;   // Threw with an Error: its call stack, "\tat Class/method()" a line
    bool ok() const { return kind == Kind::Ok; }
};

// A script exception travelling through C++ frames; the thrown value is in Machine::thrown_.
struct ScriptThrow {};
// A limit stopped the entry; the reason is in Machine::stopReason_.
struct ScriptStop {};

struct Frame; // interpreter.cpp
class TimerQueue;

// XML's settings (XML.ignoreComments and the rest): statics of the class, so one set per machine.
struct XmlSettings {
    bool ignoreComments = true;
    bool ignoreProcessingInstructions = true;
    bool ignoreWhitespace = true;
    bool prettyPrinting = true;
    int prettyIndent = 2;
};

// The === of the language: numbers by value across int, uint and Number; strings by content.
bool strictEquals(Value a, Value b);

// Built-in classes the machine itself needs.
struct Builtins {
    ClassObject* object = nullptr;
    ClassObject* classClass = nullptr;
    ClassObject* function = nullptr;
    ClassObject* array = nullptr;
    ClassObject* string = nullptr;
    ClassObject* number = nullptr;
    ClassObject* intClass = nullptr;
    ClassObject* uintClass = nullptr;
    ClassObject* boolean = nullptr;
    ClassObject* namespaceClass = nullptr;
    ClassObject* error = nullptr;
    ClassObject* typeError = nullptr;
    ClassObject* referenceError = nullptr;
    ClassObject* argumentError = nullptr;
    ClassObject* rangeError = nullptr;
    ClassObject* verifyError = nullptr;
    ClassObject* evalError = nullptr;
    ClassObject* uriError = nullptr;
    ClassObject* securityError = nullptr;
    ClassObject* syntaxError = nullptr;
    ClassObject* date = nullptr;
    ClassObject* regexp = nullptr;
    ClassObject* xml = nullptr;
    ClassObject* xmlList = nullptr;
    ClassObject* qname = nullptr;
    Traits* plainTraits = nullptr; // dynamic, no slots: plain objects, prototypes
    ClassObject* byteArray = nullptr;
    ClassObject* ioError = nullptr;
    ClassObject* eofError = nullptr;
    ClassObject* externalizable = nullptr; // flash.utils.IExternalizable
};

class Machine {
public:
    explicit Machine(MachineOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Takes in one block. Unless `lazy`, its last script runs now (its outcome in `entry`).
    // Returns the block's number, or why it was refused (it is then not kept).
    ReadResult<int> load(std::span<const uint8_t> abc, const std::string& name, bool lazy,
                         Outcome* entry = nullptr);
    // Verifies every method body of a loaded block; the first refusal, or empty.
    std::string verifyAll(int block);
    // Runs a block's entry script (its last) if it has not run.
    Outcome runEntry(int block);
    // Runs one script of a block if it has not run (scripts a lazy block holds run when first needed).
    Outcome runScriptAt(int block, int index);
    int scriptCount(int block) const {
        return block >= 0 && size_t(block) < blocks_.size() ? int(blocks_[size_t(block)]->scripts_.size())
                                                            : 0;
    }
    // Calls a function by its public name in the global scope ("main", "pkg.f" is not split).
    Outcome callGlobal(const std::string& name, std::span<const Value> args = {});
    // Calls a function value (a closure, a bound method, a class) the embedder holds.
    Outcome callFunction(Value fn, Value thisValue, std::span<const Value> args = {});
    // Keeps a value alive across entries until released (a listener the embedder holds); the number
    // names it for kept() and release().
    uint32_t keep(Value v);
    Value kept(uint32_t id) const { return id < kept_.size() ? kept_[id] : Value(); }
    void release(uint32_t id);
    // The bytes the domain-memory instructions (li8..sf64) read and write; empty until given.
    std::vector<uint8_t>& domainMemory() { return domainMemory_; }
    // Collects now (between entries only: no script may be running).
    void collectGarbage();
    // Starts a new tick: the per-tick instruction budget is full again.
    void beginTick() { tickFuel_ = int64_t(options_.tickBudget); }

    // --- For the built-ins, the interpreter and the embedder ---
    String* intern(std::u16string_view s);
    String* intern(std::string_view utf8);
    String* findInterned(const std::u16string& s) const;
    String* newString(std::u16string s);
    Value str(std::string_view utf8) { return Value::string(intern(utf8)); }
    Namespace* publicNs() const { return publicNs_; }
    // The namespace compilers name the built-in classes' methods in (AS3::indexOf): the built-ins keep
    // those methods public, so a name in it finds them as a public name would.
    Namespace* as3Ns() const { return as3Ns_; }
    Namespace* internNs(NsKind kind, String* uri);
    const Builtins& builtins() const { return builtins_; }
    Heap& heap() { return heap_; }

    Object* newObject();
    ArrayObject* newArray(size_t reserve = 0);
    FunctionObject* newNative(const char* name, NativeFn fn, int arity);
    Object* newError(ClassObject* cls, const std::string& message, int id = 0);
    [[noreturn]] void throwValue(Value v);
    [[noreturn]] void throwError(ClassObject* cls, const std::string& message, int id = 0);
    [[noreturn]] void stop(const std::string& why);
    // The script frames running, innermost first, as "\tat Class/method()" lines (at most
    // kMaxStackTraceFrames of them); empty outside script.
    std::string callStack() const;
    // An Error's call stack as it was when the error was made; empty for anything else.
    std::string stackOf(Value error) const;

    // Properties by name, as getproperty/setproperty do them.
    Value getProperty(Value obj, const Name& n);
    void setProperty(Value obj, const Name& n, Value v, bool init = false);
    bool deleteProperty(Value obj, const Name& n);
    bool hasProperty(Value obj, const Name& n);
    // obj..name (XML and XMLList; TypeError for anything else).
    Value getDescendants(Value obj, const Name& n);
    Value callProperty(Value obj, const Name& n, std::span<const Value> args, bool lex = false);
    Value constructProperty(Value obj, const Name& n, std::span<const Value> args);
    // The trait binding a name has in `traits`, or nullptr.
    const Binding* findBinding(const Traits* traits, const Name& n) const;
    // A public name (for natives): "length", "toString".
    Name publicName(String* name) const;
    Value getPublic(Value obj, const char* name);

    Value call(Value fn, Value thisValue, std::span<const Value> args);
    Value construct(Value cls, std::span<const Value> args);
    Value invoke(MethodInfo* m, ScopeChain* scope, Value thisValue, std::span<const Value> args);
    FunctionObject* boundMethod(Object* receiver, MethodInfo* m);

    // Conversions that may run script (valueOf, toString).
    Value toPrimitive(Value v, bool hintString);
    // ToPrimitive without a hint (+ and ==): a Date gives its text, anything else its number.
    Value toPrimitiveDefault(Value v) {
        return toPrimitive(v, v.isObject() && builtins_.date && v.o->class_ == builtins_.date);
    }
    double toNumber(Value v);
    String* toString(Value v);
    std::string toUtf8(Value v);
    int32_t toInt32(Value v) { return v.tag == Tag::Int ? v.i : toInt32Slow(v); }
    int32_t toInt32Slow(Value v);
    uint32_t toUInt32(Value v);
    Object* toObject(Value v); // TypeError for null and undefined
    bool looseEquals(Value a, Value b);
    // a < b as the language compares: 1 true, 0 false, -1 undefined (NaN).
    int lessThan(Value a, Value b);
    ClassObject* classOf(Value v);
    bool isType(Value v, ClassObject* cls);
    Value coerceTo(Value v, ClassObject* cls); // TypeError when v is not one
    Value coerceSlot(SlotInfo& slot, Value v, LoadedAbc* abc);
    std::string typeName(Value v);

    // Type and class lookup through the domain (every loaded script's definitions and the built-ins).
    Object* findDefinition(const Name& n, bool runScript = true);
    ClassObject* resolveClass(const Multiname* mn, LoadedAbc* abc);
    // applytype: Vector.<T> for a type T (a class, or null for *), made once per T (vector_class.cpp).
    Value applyType(Value generic, std::span<const Value> args);

    // Built-in registration. Names may carry a package: "flash.utils::getTimer" (a class's too).
    void defineGlobal(const char* name, Value v);
    void defineMethod(Object* target, const char* name, NativeFn fn, int arity);
    void defineGetter(Traits* traits, const char* name, NativeFn fn);
    void defineSetter(Traits* traits, const char* name, NativeFn fn);
    ClassObject* defineClass(const char* name, ClassObject* base, NativeFn construct, NativeFn call,
                             ObjectKind kind = ObjectKind::Plain, bool sealed = false);
    double clockMs() const { return options_.clock(); }
    void trace(const std::string& line) {
        if (options_.trace)
            options_.trace(line);
    }

    // Keeps a value alive while native code holds it across a call into script.
    class TempRoot {
    public:
        TempRoot(Machine& m, Value v) : m_(m) { m_.tempRoots_.push_back(v); }
        ~TempRoot() { m_.tempRoots_.pop_back(); }
        TempRoot(const TempRoot&) = delete;
        TempRoot& operator=(const TempRoot&) = delete;

    private:
        Machine& m_;
    };

    // Interpreter state (interpreter.cpp, properties.cpp).
    Value thrown_;
    std::string stopReason_;
    std::vector<Value> tempRoots_;
    Frame* topFrame_ = nullptr;
    int depth_ = 0;
    int64_t fuel_ = 0;
    int64_t tickFuel_ = 0;
    Value* stackBase_ = nullptr;
    Value* stackLimit_ = nullptr;
    Value* stackTop_ = nullptr;
    std::vector<uint8_t> domainMemory_;
    // The default XML namespace of the innermost running activation (nullptr: the empty one).
    Namespace* defaultXmlNs() const;
    // dxns and dxnslate: the running activation's default XML namespace becomes `uri`'s.
    void setDefaultXmlNs(Value uri);
    XmlSettings xmlSettings_;

    Value execute(MethodInfo* m, ScopeChain* scope, Value thisValue, std::span<const Value> args);
    Value run(Frame& fr);
    bool scopeHas(Value scope, bool with, const Name& n);
    Value findScope(const Frame& fr, const Name& n, bool strict);
    Value globalScope(const Frame& fr);
    int32_t nextPosition(Object* o, int32_t index);
    bool hasNext2(Value& obj, Value& index);
    Value enumerated(Value obj, int32_t position, bool name);
    void safePoint() {
        if (heap_.wantsCollect())
            collect();
    }
    void collect();
    void ensureVerified(MethodInfo* m);
    void runScript(LoadedAbc* abc, ScriptEnv& s);
    ClassObject* newClass(LoadedAbc* abc, uint32_t index, ClassObject* base, ScopeChain* outer);
    Traits* buildTraits(LoadedAbc* abc, const std::vector<AbcTrait>& traits, Traits* base,
                        const std::string& name, ClassObject* declaring, ScopeChain* methodScope,
                        Namespace* protectedNs = nullptr);
    void initSlots(Object* o);
    Value constantValue(LoadedAbc* abc, const AbcConstant& c);
    Object* newScriptFunction(MethodInfo* m, ScopeChain* scope);
    // A script function's own prototype object, made on first use (most functions never need one).
    Object* functionPrototype(FunctionObject* f);
    // A chain of `outer` and `count` scopes; made by the running activation (newfunction, newclass),
    // the functions and classes closing over it start with that activation's default XML namespace.
    ScopeChain* captureScope(ScopeChain* outer, const Value* scopes, int count, const Value* withs,
                             bool byRunningFrame = false);
    std::vector<std::unique_ptr<LoadedAbc>> blocks_;

    void resolveParams(MethodInfo* m);

private:
    Outcome enter(const std::function<Value()>& body);
    void traceRoots(Heap& h);
    void registerBuiltins();

    MachineOptions options_;
    Heap heap_;
    Builtins builtins_;
    std::unordered_map<std::u16string, String*> interned_;
    std::vector<Namespace*> namespaces_; // interned and private ones, all kept
    std::unordered_map<uint64_t, Namespace*> nsIndex_;
    Namespace* publicNs_ = nullptr;
    Namespace* as3Ns_ = nullptr;
    Object* builtinGlobal_ = nullptr;
    std::vector<std::unique_ptr<Traits>> traits_;
    std::vector<std::unique_ptr<MethodInfo>> natives_;
    // The domain: qualified names of every script's traits -> the script defining them.
    std::unordered_map<NameKey, std::pair<LoadedAbc*, uint32_t>, NameKeyHash> definitions_;
    std::vector<Object*> roots_; // class objects and globals of the built-ins
    std::vector<Value> kept_;    // what the embedder keeps; released entries are undefined
    std::vector<uint32_t> freeKept_;

public:
    // Vector.<T> classes made so far, by element class (nullptr: Vector.<*>); each is rooted.
    std::unordered_map<const ClassObject*, ClassObject*> vectorClasses_;
    ClassObject* vectorGeneric_ = nullptr;
    // flash.net.registerClassAlias: AMF's class names for the classes the movie registered, both ways.
    std::unordered_map<std::string, ClassObject*> aliasClasses_;
    std::unordered_map<const ClassObject*, std::string> classAliases_;
    // setTimeout and setInterval's callbacks, run by the movie's frame cycle (timer_queue.h).
    std::unique_ptr<TimerQueue> timers_;

    Builtins& editBuiltins() { return builtins_; }
    // The namespaces of the built-in interfaces the built-in classes implement (IDataInput's...): a
    // name in one reaches those classes' methods as a public name does.
    std::vector<Namespace*> builtinInterfaceNs_;
    void setBuiltinGlobal(Object* g) { builtinGlobal_ = g; }
    Traits* newTraits(const std::string& name, Traits* base = nullptr);
    MethodInfo* newNativeMethod(const char* name, NativeFn fn, int arity);
    void addRoot(Object* o) { roots_.push_back(o); }
    Object* builtinGlobal() const { return builtinGlobal_; }
};

} // namespace spoolmar::avm2
