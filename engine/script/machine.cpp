// The action machine's entry points: running blocks and handlers, ticks and their interval timers,
// delivering loaded texts, the roots objects are kept alive from, and the work budget.
#include "machine.h"
#include "net_streams.h"

#include "activation.h"
#include "builtins.h"
#include "script_limits.h"

#include <algorithm>

namespace spoolmar::script {

namespace {

// What a cached block costs beyond its bytes: the block, its shared count and its table entry.
constexpr std::size_t kBlockOverhead = 128;

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

} // namespace

ScriptMachine::ScriptMachine(ScriptRoles roles, int swfVersion) : roles_(roles), version_(swfVersion) {
    baseBytes_ = scriptBytes();
    installBuiltins();
}

ScriptMachine::~ScriptMachine() = default;

NetStreams& ScriptMachine::netStreams() {
    if (!netStreams_)
        netStreams_ = std::make_unique<NetStreams>();
    return *netStreams_;
}

std::string ScriptMachine::key(std::string_view name) const {
    return version_ < 7 ? lower(name) : std::string(name);
}

// ---------------------------------------------------------------- entry points

std::shared_ptr<const CodeBlock> ScriptMachine::cachedBlock(ActionBytes code) {
    // Keyed by address, checked by content: a caller's buffer may be freed and its address reused.
    auto it = blocks_.find(code.data());
    if (it != blocks_.end() && it->second->bytes.size() == code.size() &&
        std::equal(code.begin(), code.end(), it->second->bytes.begin()))
        return it->second;
    auto block = std::make_shared<CodeBlock>();
    block->bytes.assign(code.begin(), code.end());
    if (blocks_.size() > 100000 || tableBytes_ > kMaxScriptBytes / 4) {
        for (auto& [at, b] : blocks_)
            tableBytes_ -= std::min(tableBytes_, b->bytes.size() + kBlockOverhead);
        blocks_.clear();
    }
    if (auto old = blocks_.find(code.data()); old != blocks_.end())
        tableBytes_ -= std::min(tableBytes_, old->second->bytes.size() + kBlockOverhead);
    tableBytes_ += block->bytes.size() + kBlockOverhead;
    blocks_[code.data()] = block;
    return block;
}

RunStatus ScriptMachine::run(ClipId clip, ActionBytes code) {
    if (code.empty())
        return RunStatus::Done;
    return enter(clip, cachedBlock(code));
}

RunStatus ScriptMachine::enter(ClipId clip, const std::shared_ptr<const CodeBlock>& code) {
    bool outermost = activations_.empty();
    if (outermost) {
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
    }
    if (stopped_)
        return RunStatus::Stopped;
    if (depth_ >= kMaxCallDepth) {
        stop("deep");
        return RunStatus::Stopped;
    }
    Activation a;
    a.code = code;
    a.begin = a.pc = 0;
    a.end = code->bytes.size();
    Object* timeline = clipObject(clip);
    a.scope = {global_, timeline};
    a.timelineSlot = 1;
    a.thisValue = Value(timeline);
    a.target = a.original = clip;
    a.registers.resize(kGlobalRegisters);
    ++depth_;
    execute(a);
    --depth_;
    if (!outermost)
        return stopped_ ? RunStatus::Stopped : RunStatus::Done;
    return finishEntry();
}

RunStatus ScriptMachine::finishEntry() {
    stack_.clear();
    RunStatus status = RunStatus::Done;
    if (stopped_)
        status = RunStatus::Stopped;
    else if (throwing_)
        status = RunStatus::Thrown;
    throwing_ = false;
    thrown_ = Value();
    stopped_ = false;
    return status;
}

RunStatus ScriptMachine::callHandler(ClipId clip, std::string_view name, std::span<const Value> args) {
    if (!roles_.tree.exists(clip))
        return RunStatus::Done;
    Object* obj = clipObject(clip);
    bool found = false;
    Object* where = nullptr;
    return callFunction(findMember(obj, key(name), &where, found), Value(obj), args);
}

void ScriptMachine::applyRegisteredClass(ClipId clip, std::string_view exportName) {
    Object* table = getMember(Value(global_), "__classes").asObject();
    if (!table || clip == kNoClip || exportName.empty())
        return;
    Value ctor = getMember(Value(table), exportName);
    Object* c = ctor.asObject();
    if (!c || c->kind() != ObjectKind::Function)
        return;
    Object* obj = clipObject(clip);
    if (Object* proto = getMember(ctor, "prototype").asObject())
        obj->setProto(proto);
    bool outermost = activations_.empty() && depth_ == 0;
    if (outermost) {
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
    }
    if (!stopped_)
        call(ctor, Value(obj), {});
    if (outermost)
        finishEntry();
}

bool ScriptMachine::hasHandler(ClipId clip, std::string_view name) {
    if (!roles_.tree.exists(clip))
        return false;
    // A clip no script reached yet has only what MovieClip.prototype gives every clip.
    auto it = clips_.find(clip);
    Object* from = it != clips_.end()                             ? it->second
                   : roles_.tree.kindOf(clip) == ClipKind::Sprite ? protoOf("MovieClip")
                                                                  : nullptr;
    if (!from)
        return false;
    Object* where = nullptr;
    bool found = false;
    Value fn = findMember(from, key(name), &where, found);
    return fn.isObject() && fn.asObject()->kind() == ObjectKind::Function;
}

RunStatus ScriptMachine::callFunction(const Value& fn, const Value& self, std::span<const Value> args) {
    if (!fn.isObject() || fn.asObject()->kind() != ObjectKind::Function)
        return RunStatus::Done;
    bool outermost = activations_.empty() && depth_ == 0;
    if (outermost) {
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
        if (stopped_)
            return finishEntry();
    }
    call(fn, self, args);
    if (!outermost)
        return stopped_ ? RunStatus::Stopped : RunStatus::Done;
    return finishEntry();
}

void ScriptMachine::broadcast(std::string_view broadcaster, std::string_view event) {
    Value b = getMember(Value(global_), broadcaster);
    Object* bo = b.asObject();
    if (!bo)
        return;
    Value listeners = getMember(b, "_listeners");
    Object* lo = listeners.asObject();
    if (!lo || lo->kind() != ObjectKind::Array)
        return;
    std::vector<Value> copy = lo->elements;
    for (auto& l : copy) {
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
        if (stopped_)
            break;
        Value fn = getMember(l, event);
        if (fn.isObject())
            call(fn, l, {});
        finishEntry();
    }
}

void ScriptMachine::beginTick() {
    tickSteps_ = 0;
    double now = roles_.world.milliseconds();
    // Run what is due; a callback may add or clear intervals, so walk by id.
    std::vector<int> due;
    for (auto& iv : intervals_)
        if (iv.next <= now)
            due.push_back(iv.id);
    for (int id : due) {
        auto it = std::find_if(intervals_.begin(), intervals_.end(), [&](auto& iv) { return iv.id == id; });
        if (it == intervals_.end())
            continue;
        it->next = std::max(now, it->next + it->period);
        Interval copy = *it;
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
        if (stopped_)
            break;
        // What ran goes to the back: when the budget runs out, the intervals it left are first next tick.
        std::rotate(it, it + 1, intervals_.end());
        if (!copy.method.empty())
            call(getMember(copy.self, copy.method), copy.self, copy.args);
        else
            call(copy.fn, Value(), copy.args);
        finishEntry();
    }
    deliverLoads();
}

void ScriptMachine::loadText(const Value& receiver, std::string_view what, std::string_view url) {
    std::optional<std::string> text = roles_.loads.loadText(what, url);
    if (receiver.isObject() && deliveries_.size() < kMaxPendingLoads) {
        tableBytes_ += text ? text->size() : 0;
        deliveries_.push_back({receiver, std::move(text)});
    }
}

// What loadText fetched reaches its receivers, each as its own entry point.
void ScriptMachine::deliverLoads() {
    std::vector<Delivery> now = std::move(deliveries_);
    deliveries_.clear();
    for (auto& d : now)
        tableBytes_ -= std::min(tableBytes_, d.text ? d.text->size() : 0);
    for (auto& d : now) {
        entrySteps_ = 0;
        stopped_ = tickSteps_ >= kActionBudgetPerTick;
        throwing_ = false;
        if (stopped_)
            break;
        Object* o = d.receiver.asObject();
        if (o->kind() == ObjectKind::Clip) {
            if (d.text) {
                decodeVariables(*this, d.receiver, *d.text);
                if (variablesArrived && o->clip != kNoClip)
                    variablesArrived(o->clip);
            }
            if (o->clip != kNoClip && hasHandler(o->clip, "onData")) {
                finishEntry();
                callHandler(o->clip, "onData");
                continue;
            }
        } else {
            Value args[1] = {d.text ? Value(*d.text) : Value()};
            call(getMember(d.receiver, "onData"), d.receiver, args);
        }
        finishEntry();
    }
}

void ScriptMachine::endTick() {
    if (!activations_.empty() || depth_ != 0)
        return;
    // Every 20,000 new objects, and whenever the scripts near their memory budget.
    if (heap_.allocatedSinceCollect() < 20000 && memoryUsed() < kMaxScriptBytes / 4 * 3)
        return;
    std::vector<Object*> roots;
    collectRoots(roots);
    heap_.collect(roots);
}

void ScriptMachine::collectRoots(std::vector<Object*>& roots) {
    roots.push_back(global_);
    for (auto& [name, p] : protos_)
        roots.push_back(p);
    for (auto& [name, o] : internals_)
        roots.push_back(o);
    for (auto& [id, o] : clips_)
        roots.push_back(o);
    for (auto& iv : intervals_) {
        roots.push_back(iv.fn.asObject());
        roots.push_back(iv.self.asObject());
        for (auto& v : iv.args)
            roots.push_back(v.asObject());
    }
    for (auto& v : rooted_)
        roots.push_back(v.asObject());
    for (auto& d : deliveries_)
        roots.push_back(d.receiver.asObject());
    roots.push_back(thrown_.asObject());
}

bool ScriptMachine::takeStopped() {
    bool r = stoppedReported_;
    stoppedReported_ = false;
    return r;
}

void ScriptMachine::stop(std::string_view why) {
    stopped_ = true;
    stoppedReported_ = true;
    std::string_view reason = "it ran too long";
    if (why == "memory" || why == "string" || why == "array" || why == "stack")
        reason = "it used too much memory";
    else if (why == "deep")
        reason = "it called functions too deeply";
    stoppedMessage_ = "A script in this movie was stopped: " + std::string(reason);
}

std::size_t ScriptMachine::memoryUsed() const {
    std::int64_t values = scriptBytes() - baseBytes_;
    return static_cast<std::size_t>(std::max<std::int64_t>(values, 0)) + tableBytes_;
}

bool ScriptMachine::charge(std::uint64_t units) {
    entrySteps_ += units;
    tickSteps_ += units;
    if (entrySteps_ > kActionBudgetPerEntry || tickSteps_ > kActionBudgetPerTick) {
        stop("budget");
        return false;
    }
    if (heap_.full() || memoryUsed() > kMaxScriptBytes) {
        stop("memory");
        return false;
    }
    return true;
}

void ScriptMachine::throwValue(Value v) {
    throwing_ = true;
    thrown_ = std::move(v);
}

ClipId ScriptMachine::currentTarget() const {
    return activations_.empty() ? kNoClip : activations_.back()->target;
}

} // namespace spoolmar::script
