// The action machine of ActionScript 1 and 2: runs DoAction and DoInitAction blocks, button actions,
// clip events and callbacks against the movie's ScriptRoles. It never throws; a script that runs too long,
// recurses too deep or grows too big is stopped and the machine reports it through stoppedMessage().
#pragma once

#include "script_limits.h"
#include "script_object.h"
#include "script_roles.h"
#include "script_sound.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spoolmar {
struct NetStreams;
}

namespace spoolmar::script {

struct Activation;

// Why the last entry point ended.
enum class RunStatus : std::uint8_t {
    Done,    // ran to its end, or to a return
    Thrown,  // a throw nobody caught (it is traced, the movie goes on)
    Stopped, // the work budget ran out, or recursion or memory went past their limits
};

class ScriptMachine {
public:
    ScriptMachine(ScriptRoles roles, int swfVersion);
    ~ScriptMachine();
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    // --- entry points (ScriptedMovie's frame loop calls these in the frame order of the reference player)
    // Runs one action block (a frame's DoAction, a DoInitAction, a button action, a clip event) with
    // `clip` as its timeline and this.
    RunStatus run(ClipId clip, ActionBytes code);
    // Calls clip.<name>(args) when the clip's object has such a function (onEnterFrame, onPress...).
    RunStatus callHandler(ClipId clip, std::string_view name, std::span<const Value> args = {});
    // A clip placed from the library under `exportName` takes the class Object.registerClass gave that
    // name: its prototype, then its constructor runs on it.
    void applyRegisteredClass(ClipId clip, std::string_view exportName);
    // Calls fn on `self` as an entry point of its own, as a tick's events are (a Sound's
    // onSoundComplete, a context menu item's callback); nothing when fn is no function.
    RunStatus callFunction(const Value& fn, const Value& self, std::span<const Value> args = {});
    // True when clip.<name> is a function (without calling it).
    bool hasHandler(ClipId clip, std::string_view name);
    // Calls every listener of a built-in broadcaster: "Key" onKeyDown/onKeyUp, "Mouse" onMouseDown...
    void broadcast(std::string_view broadcaster, std::string_view event);
    // Starts a tick: resets the tick's work budget and runs the interval timers that are due.
    void beginTick();
    // A key or mouse event between ticks: its scripts get a tick's budget of their own.
    void beginEvent() { tickSteps_ = 0; }
    // Ends a tick: frees objects nothing reaches any more.
    void endTick();

    // True once since the last call when a script was stopped for running too long.
    bool takeStopped();
    const std::string& stoppedMessage() const { return stoppedMessage_; }

    // --- text field binding: the text of a variable named as a DefineEditText names it, relative to
    // the timeline the field sits on ("score", "/hud:score", "_root.player.name").
    std::optional<std::string> variableText(ClipId timeline, std::string_view path);
    void setVariableText(ClipId timeline, std::string_view path, std::string_view text);
    // A variable's value, for tests and for the text fields bound to it.
    Value variable(ClipId timeline, std::string_view path);

    // The movie removed an instance: its object stays, but no longer reaches the display list.
    void forgetClip(ClipId clip);

    // The movie's sound, for StopSounds and the Sound object (null: scripts are silent).
    void setSound(ScriptSound* sound) { sound_ = sound; }
    ScriptSound* sound() const { return sound_; }

    // What BitmapData asks of the renderer and the movie's bitmaps (null: loadBitmap and draw of a clip
    // do nothing, attachBitmap attaches nothing).
    void setBitmapServices(BitmapServices* services) { bitmapServices_ = services; }
    BitmapServices* bitmapServices() const { return bitmapServices_; }
    // Pixels the BitmapData objects alive hold, to keep a movie under its bitmap budget; a new bitmap
    // is counted by trackBitmap.
    std::size_t bitmapPixelsAlive();
    void trackBitmap(const std::shared_ptr<PixelBitmap>& bitmap) { bitmaps_.push_back(bitmap); }

    // --- what built-ins use
    const ScriptRoles& roles() { return roles_; }
    int version() const { return version_; }
    std::size_t objectCount() const { return heap_.size(); }
    Object* global() { return global_; }
    Object* clipObject(ClipId clip);
    Object* protoOf(std::string_view builtin); // "Object", "Array", "MovieClip"... prototypes
    Object* newObject();
    Object* newArray(std::vector<Value> elements = {});
    Object* newFunction(NativeFunction fn, int length = 0);
    Object* newError(std::string_view message);
    // An object the built-ins keep for themselves under `name` (the Sound objects whose sounds play,
    // the context menu offered): made on first use, kept alive with the machine, reached by no script.
    Object* internalObject(std::string_view name);
    // Defines a native method on obj, hidden from enumeration.
    Object* defineMethod(Object* obj, std::string_view name, NativeFunction fn);
    void defineValue(Object* obj, std::string_view name, Value v, std::uint8_t flags = kDontEnum);

    std::string key(std::string_view name) const; // property names compared as the version says
    Value getMember(const Value& obj, std::string_view name);
    void setMember(const Value& obj, std::string_view name, const Value& v);
    bool hasMember(Object* obj, std::string_view name);
    bool deleteMember(Object* obj, std::string_view name);
    std::vector<std::string> enumerate(Object* obj);
    Value call(const Value& fn, const Value& self, std::span<const Value> args);
    Value construct(const Value& ctor, std::span<const Value> args);
    bool instanceOf(const Value& v, Object* ctor);

    std::string toString(const Value& v);
    double toNumber(const Value& v);
    bool toBoolean(const Value& v);
    // The hint says which conversion asked: a number (arithmetic, comparison: valueOf first), a
    // string (toString first), or neither (`+`, `==`: valueOf first, except for a Date).
    enum class PrimitiveHint { Default, Number, String };
    Value toPrimitive(const Value& v, PrimitiveHint hint = PrimitiveHint::Default);
    Object* toObject(const Value& v);
    std::string typeOf(const Value& v);
    bool looseEquals(const Value& a, const Value& b);
    bool strictEquals(const Value& a, const Value& b);
    std::string targetPath(ClipId clip); // "_level0.a.b"
    std::string slashPath(ClipId clip);  // "/a/b"
    ClipId clipOf(const Value& v);       // the instance a value names (object or target path), or kNoClip
    ClipId resolveTarget(ClipId from, std::string_view path);

    // Throws a value from native code; the running script unwinds to its nearest catch.
    void throwValue(Value v);
    bool throwing() const { return throwing_; }
    // Charges native work (string or array building) against the budget.
    bool charge(std::uint64_t units);
    // Work on strings and arrays costs by the bytes or elements it touches; false once stopped, so a
    // native charges before it does the work and gives up when refused.
    bool chargeString(std::size_t bytes) { return charge(bytes / kStringBytesPerStep); }
    bool chargeElements(std::size_t elements) { return charge(elements / kElementsPerStep); }
    // Work charged this tick, in actions (for the session's pacing and for tests).
    std::uint64_t tickWork() const { return tickSteps_; }
    // The most native stack the machine's scripts stood on so far, in bytes (see kMaxNativeStackBytes).
    std::size_t stackUsed() const { return stackUsed_; }
    // Bytes the movie's scripts hold now (see kMaxScriptBytes).
    std::size_t memoryUsed() const;
    // Stops every running script of this entry point.
    void stop(std::string_view why);
    bool stopped() const { return stopped_; }
    ClipId currentTarget() const;

    // Told of each timeline whose loadVariables answer was just set (for its onClipEvent(data)).
    std::function<void(ClipId)> variablesArrived;

    // Whether the movie last asked for the pointer shown (Mouse.show) or hidden (Mouse.hide).
    bool mouseShown = true;

    // Called with the name of each function or method a script called that does not exist (for finding
    // what built-ins movies miss); off when empty.
    std::function<void(const std::string&)> missingFunction;

    // Asks the movie's loads for a file's text; on the next tick `receiver` gets it: an XML or LoadVars
    // object through its onData(text) (undefined when the file could not be had), a timeline as variables.
    void loadText(const Value& receiver, std::string_view what, std::string_view url);

    // Interval timers (setInterval / clearInterval).
    int addInterval(Value fn, Value self, std::string method, double ms, std::vector<Value> args);
    void clearInterval(int id);

    // Goes to a frame named by number (1-based) or label, optionally "path:frame".
    void gotoFrameValue(ClipId clip, const Value& frame, bool play, int bias = 0);
    // Registers a built-in prototype under its constructor's name.
    void registerProto(std::string_view name, Object* proto) { protos_[std::string(name)] = proto; }
    Object* makeObject(ObjectKind kind, Object* proto) { return heap_.make(kind, proto); }
    void setGlobal(Object* g) { global_ = g; }
    // The FLV streams NetStream objects play (net_streams.h).
    NetStreams& netStreams();

private:
    std::vector<std::string> namesToRoot(ClipId clip, ClipId* root);
    friend struct Activation;
    struct Interval {
        int id;
        Value fn, self;
        std::string method;
        double period, next;
        std::vector<Value> args;
    };

    RunStatus enter(ClipId clip, const std::shared_ptr<const CodeBlock>& code);
    RunStatus finishEntry();
    std::shared_ptr<const CodeBlock> cachedBlock(ActionBytes code);
    void execute(Activation& a);
    Value callScript(Object* fn, const Value& self, std::span<const Value> args, Object* home);
    Value lookupVariable(Activation& a, std::string_view name, Object** holder = nullptr);
    void assignVariable(Activation& a, std::string_view name, const Value& v);
    Value resolvePathValue(Activation& a, std::string_view path, bool& found);
    Object* timelineScope(Activation& a);
    bool clipGet(Object* obj, std::string_view name, Value& out);
    bool clipSet(Object* obj, std::string_view name, const Value& v);
    Value getProperty(ClipId clip, int index);
    void setProperty(ClipId clip, int index, const Value& v);
    Value findMember(Object* obj, const std::string& key, Object** where, bool& found);
    void collectRoots(std::vector<Object*>& roots);
    void installBuiltins();

    ScriptRoles roles_;
    ScriptSound* sound_ = nullptr;
    BitmapServices* bitmapServices_ = nullptr;
    std::vector<std::weak_ptr<PixelBitmap>> bitmaps_;
    int version_;
    Heap heap_;
    Object* global_ = nullptr;
    std::unordered_map<std::string, Object*> protos_;
    std::unordered_map<std::string, Object*> internals_;
    std::unique_ptr<NetStreams> netStreams_;
    std::unordered_map<ClipId, Object*> clips_;
    std::unordered_map<const std::uint8_t*, std::shared_ptr<const CodeBlock>> blocks_;
    std::vector<Interval> intervals_;
    struct Delivery {
        Value receiver;
        std::optional<std::string> text;
    };
    std::vector<Delivery> deliveries_;
    void deliverLoads();
    int nextInterval_ = 1;
    std::vector<Activation*> activations_;
    std::vector<Value> stack_;
    std::uint64_t entrySteps_ = 0, tickSteps_ = 0;
    int depth_ = 0;
    bool throwing_ = false;
    Value thrown_;
    bool stopped_ = false;
    bool stoppedReported_ = false;
    std::string stoppedMessage_;
    std::vector<Value> rooted_;  // values natives hold across calls
    std::int64_t baseBytes_ = 0; // what the thread's script values held before this machine
    std::size_t tableBytes_ = 0; // the cached blocks and the loaded texts waiting for delivery
    char* stackTop_ = nullptr;   // where the outermost activation's frame is
    std::size_t stackUsed_ = 0;
    std::size_t stackLimit_ = kMaxNativeStackBytes; // what this entry may use of it
};

} // namespace spoolmar::script
