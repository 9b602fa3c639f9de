#include "as3_movie.h"

#include <algorithm>

#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/as3_streams.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_filters.h"
#include "engine/avm2/timer_queue.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

// The movie whose machine runs now; each entry point sets it for the natives.
thread_local As3Movie* running = nullptr;

constexpr int kMaxNesting = 64;
// Frame scripts that move the timeline again run at most this many times a tick.
constexpr int kMaxFrameScriptRounds = 16;

std::string between(const std::string& s, const std::string& a, const std::string& b) {
    size_t from = s.find(a);
    if (from == std::string::npos)
        return {};
    from += a.size();
    size_t to = s.find(b, from);
    return to == std::string::npos ? std::string() : s.substr(from, to - from);
}

} // namespace

RunningMovie::RunningMovie(As3Movie* m) : saved_(running) {
    running = m;
}

RunningMovie::~RunningMovie() {
    running = saved_;
}

As3Movie& As3Movie::of(Machine&) {
    return *running;
}

As3Movie::As3Movie(Player& player, Output trace, Output notice)
    : player_(player), trace_(std::move(trace)), notice_(std::move(notice)),
      text_(std::make_unique<As3TextFields>()), services_(std::make_unique<As3Services>()),
      streams_(std::make_unique<As3Streams>()) {
    MachineOptions options;
    options.trace = [this](const std::string& line) {
        if (trace_ && !replaying_)
            trace_(line);
    };
    options.clock = [this] { return clock(); };
    machine_ = std::make_unique<Machine>(options);
    machine_->heap().addWeak(&weakListeners_);
    RunningMovie r(this);
    defineClasses();
}

As3Movie::~As3Movie() {
    // What its streams play is not heard past it (a seek makes the movie anew).
    if (script::ScriptSound* sound = services_->sound())
        for (const auto& [n, s] : streams_->all().streams)
            if (s.audio)
                sound->stopStreamAudio(n);
    machine_->heap().removeWeak(&weakListeners_);
}

void As3Movie::WeakListeners::dropUnmarked() {
    if (!any_)
        return;
    for (HostRecord& r : records_)
        for (auto it = r.listeners.begin(); it != r.listeners.end();) {
            std::erase_if(it->second, [](const Listener& l) { return l.weak && !l.weak->marked_; });
            it = it->second.empty() ? r.listeners.erase(it) : std::next(it);
        }
}

void As3Movie::collectIfAsked() {
    if (!collectAsked_)
        return;
    collectAsked_ = false;
    machine_->collectGarbage();
}

void As3Movie::defineClasses() {
    defineEventClasses(*machine_, classes_);
    defineDisplayClasses(*machine_, classes_);
    defineInputEventClasses(*machine_, classes_);
    defineInteractiveProperties(*machine_, classes_);
    defineGeometry(*machine_, classes_);
    defineColorTransform(*machine_, classes_);
    defineFilterClasses(*machine_, classes_);
    defineDisplayEffects(*machine_, classes_);
    defineMatrix(*machine_, classes_);
    defineGraphicsStyles(*machine_, classes_);
    defineTimerClasses(*machine_, classes_);
    defineButtonProperties(*machine_, classes_);
    defineStageProperties(*machine_, classes_);
    defineButtonStates(*machine_, classes_);
    defineContextMenus(*machine_, classes_);
    defineNetConnection(*machine_, classes_);
    // After the display properties: TextField's own box and the loading classes' bases take them.
    defineTextClasses(*machine_, classes_);
    defineMediaClasses(*machine_, classes_);
    defineNetClasses(*machine_, classes_);
    defineSystemClasses(*machine_, classes_);
}

void As3Movie::lacks(const std::string& what) {
    if (what.empty() || !said_.insert(what).second)
        return;
    if (notice_)
        notice_("This movie uses " + what + ", which this player does not have yet");
}

void As3Movie::sayOnce(const std::string& line) {
    if (line.empty() || !said_.insert(line).second)
        return;
    if (notice_)
        notice_(line);
}

void As3Movie::runOutcome(const Outcome& o, const char* where) {
    if (o.ok())
        return;
    if (o.kind == Outcome::Kind::Stopped && replaying_) {
        replayEnded_ = true; // the replay's work is spent: the rest is a jump
        return;
    }
    if (o.kind == Outcome::Kind::Stopped) {
        stopped_ = true;
        stoppedMessage_ = "A script in this movie was stopped: " + o.message;
    }
    // A name the player lacks is told once as such; other errors go where traces go.
    std::string missing = between(o.message, "Variable ", " is not defined");
    if (missing.empty())
        missing = between(o.message, "Class ", " could not be found");
    if (missing.empty()) {
        std::string prop = between(o.message, "Property ", " not found on flash.");
        if (!prop.empty()) {
            std::string on = between(o.message, " not found on ", " and");
            size_t dot = on.rfind('.');
            missing = (dot == std::string::npos ? on : on.substr(dot + 1)) + "." + prop;
        }
    }
    if (!missing.empty()) {
        lacks(missing);
        return;
    }
    // An uncaught error reads as a debugging player gives it: its text, then (among the traces)
    // where it was thrown.
    if (o.kind == Outcome::Kind::Threw) {
        if (notice_)
            notice_(o.message);
        for (size_t at = 0; trace_ && at < o.stack.size();) {
            size_t end = std::min(o.stack.find('\n', at), o.stack.size());
            trace_(o.stack.substr(at, end - at));
            at = end + 1;
        }
        return;
    }
    if (notice_)
        notice_(std::string(where) + ": " + o.message);
}

bool As3Movie::takeStopped() {
    bool s = stopped_;
    stopped_ = false;
    return s;
}

HostRecord* As3Movie::record(Value v) {
    if (!v.isObject() || v.o->host_ == 0 || v.o->host_ > records_.size())
        return nullptr;
    return &records_[size_t(v.o->host_ - 1)];
}

uint32_t As3Movie::newRecord(Object* o) {
    if (records_.size() >= kMaxRecords)
        machine_->stop("the movie made more than " + std::to_string(kMaxRecords) + " display objects");
    HostRecord r;
    r.kept = machine_->keep(Value::object(o));
    records_.push_back(std::move(r));
    o->host_ = records_.size();
    return uint32_t(records_.size() - 1);
}

Instance* As3Movie::instanceOf(HostRecord& r) {
    if (!r.instance)
        return nullptr;
    Instance* i = player_.find(r.instance);
    if (!i)
        r.instance = 0;
    return i;
}

Value As3Movie::objectFor(Instance& i) {
    if (auto it = byInstance_.find(i.id); it != byInstance_.end())
        return Value::object(objectOf(records_[it->second]));
    ClassObject* cls = classes_.shape;
    if (i.isButton())
        cls = classes_.simpleButton;
    else if (i.kind() == CharacterKind::EditText)
        cls = classes_.textField;
    else if (i.kind() == CharacterKind::Video)
        cls = classes_.video;
    else if (i.timeline)
        cls = classes_.movieClip;
    return constructBound(Value::object(cls), i);
}

Value As3Movie::constructBound(Value cls, Instance& i) {
    const InstanceId saved = binding_;
    const Object* savedClass = bindingClass_;
    binding_ = i.id;
    bindingClass_ = cls.isObject() ? cls.o : nullptr;
    Value made = machine_->construct(cls, {});
    binding_ = saved;
    bindingClass_ = savedClass;
    return made;
}

uint16_t As3Movie::linkedSprite(const ClassObject* cls) const {
    int guard = 0;
    for (; cls && guard < 64; cls = cls->base_, ++guard) {
        std::string dotted = cls->name_;
        if (size_t colons = dotted.find("::"); colons != std::string::npos)
            dotted.replace(colons, 2, ".");
        for (const auto& [key, name] : linked_)
            if (key.first == &player_.movie() && key.second != 0 && name == dotted &&
                player_.movie().get<SpriteCharacter>(key.second))
                return key.second;
    }
    return 0;
}

void As3Movie::bind(uint32_t index, InstanceId instance) {
    records_[index].instance = instance;
    byInstance_[instance] = index;
    if (Instance* i = player_.find(instance); i && i == &player_.root())
        records_[index].isMovieClip = true;
}

namespace {
Value runHostBody(Machine& m, Value, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    return movie.runBody();
}
} // namespace

Outcome As3Movie::inEntry(const std::function<void()>& body) {
    RunningMovie r(this);
    if (!hasHostFunction_) {
        hostFunction_ = machine_->keep(Value::object(machine_->newNative("host", runHostBody, 0)));
        hasHostFunction_ = true;
    }
    body_ = &body;
    Outcome o = machine_->callFunction(machine_->kept(hostFunction_), Value(), {});
    body_ = nullptr;
    return o;
}

Value As3Movie::runBody() {
    if (body_)
        (*body_)();
    return Value();
}

Value As3Movie::parentOf(HostRecord& r) {
    if (Instance* i = instanceOf(r))
        return i->parent ? objectFor(*i->parent) : (i == &player_.root() ? stageObject() : Value::null());
    return r.offParent ? Value::object(objectOf(records_[r.offParent - 1])) : Value::null();
}

void As3Movie::attach(HostRecord& parent, uint32_t child, int index) {
    if (Instance* i = instanceOf(records_[child]); i && i == &player_.root())
        return; // the main timeline stays where it is, the stage's child
    detach(child);
    const uint32_t parentIndex = uint32_t(&parent - records_.data());
    Instance* owner = parent.isStage ? &player_.root() : instanceOf(parent);
    HostRecord& c = records_[child];
    if (!owner || !owner->timeline) {
        c.offParent = parentIndex + 1;
        auto& list = parent.offChildren;
        list.insert(index < 0 || size_t(index) > list.size() ? list.end() : list.begin() + index, child);
        return;
    }
    auto& list = owner->timeline->displayList;
    // Script children go above the timeline's; an index places it among the list's order.
    int32_t depth = list.empty() ? 1 : std::max(1, list.back()->depth + 1);
    if (index >= 0 && size_t(index) < list.size()) {
        depth = list[size_t(index)]->depth;
        // Make room: everything from the index up moves one depth higher.
        for (size_t k = list.size(); k-- > size_t(index);)
            list[k]->depth += 1;
    }
    Instance* made = player_.createInstance(*owner, c.symbol, depth, c.offStage.name);
    if (!made)
        return;
    static_cast<PlacedProperties&>(*made) = c.offStage;
    if (c.shows) {
        made->timeline.reset();
        made->character = c.shows;
    }
    if (c.loads && !player_.loadMovie(*made, c.loads))
        c.loads.reset();
    if (c.loads && c.contentInfo)
        contentInfos_[made->id] = c.contentInfo - 1;
    made->scriptMoved = true;
    c.instance = made->id;
    byInstance_[made->id] = child;
    const InstanceId madeId = made->id;
    std::vector<uint32_t> waiting = std::move(c.offChildren);
    c.offChildren.clear();
    for (uint32_t w : waiting) {
        records_[w].offParent = 0;
        attach(records_[child], w, -1);
    }
    // On the stage now: it hears ADDED_TO_STAGE (its children first, as they were attached).
    const Instance* top = player_.find(madeId); // the children's listeners may have removed it
    while (top && top->parent)
        top = top->parent;
    if (top == &player_.root()) {
        Value event = machine_->construct(Value::object(classes_.event),
                                          std::vector<Value>{machine_->str("addedToStage")});
        dispatch(Value::object(objectOf(records_[child])), event);
    }
}

void As3Movie::detach(uint32_t child) {
    HostRecord& c = records_[child];
    if (c.offParent) {
        auto& list = records_[c.offParent - 1].offChildren;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
        c.offParent = 0;
        return;
    }
    Instance* i = instanceOf(c);
    if (!i || !i->parent)
        return;
    // Its own script children wait off the list with it.
    if (i->timeline)
        for (const auto& sub : i->timeline->displayList)
            if (auto it = byInstance_.find(sub->id); it != byInstance_.end() && sub->dynamic) {
                c.offChildren.push_back(it->second);
                records_[it->second].offStage = *sub;
                records_[it->second].instance = 0;
                records_[it->second].offParent = child + 1;
                byInstance_.erase(it);
            }
    c.offStage = *i;
    byInstance_.erase(i->id);
    c.instance = 0;
    player_.removeInstance(*i);
}

Value As3Movie::findClass(const std::string& dotted) {
    size_t dot = dotted.rfind('.');
    Name n;
    n.name_ = machine_->intern(dot == std::string::npos ? dotted : dotted.substr(dot + 1));
    n.single_ = dot == std::string::npos
                    ? machine_->publicNs()
                    : machine_->internNs(NsKind::Package, machine_->intern(dotted.substr(0, dot)));
    n.ns_ = &n.single_;
    n.nsCount_ = 1;
    Object* holder = machine_->findDefinition(n);
    if (!holder)
        machine_->throwError(machine_->builtins().referenceError, "Variable " + dotted + " is not defined.",
                             1065);
    return machine_->getProperty(Value::object(holder), n);
}

void As3Movie::loadBlocks(const Movie& movie) {
    for (const ExportedAsset& s : movie.symbolClasses)
        linked_.emplace(std::make_pair(&movie, s.id), s.name);
    for (size_t b = 0; b < movie.abcBlocks.size(); ++b) {
        const AbcBlock& block = movie.abcBlocks[b];
        std::string name = block.name.empty() ? "block " + std::to_string(b + 1) : block.name;
        auto loaded = machine_->load(block.bytes, name, true);
        if (!loaded) {
            if (notice_)
                notice_("An ActionScript 3 block (" + name + ") was refused: " + loaded.error());
            continue;
        }
        if (std::string why = machine_->verifyAll(*loaded); !why.empty()) {
            if (notice_)
                notice_("An ActionScript 3 block (" + name + ") was refused: " + why);
            continue;
        }
        runOutcome(machine_->runEntry(*loaded), "ActionScript 3");
    }
}

void As3Movie::start() {
    RunningMovie r(this);
    const Movie& movie = player_.movie();
    machine_->beginTick();
    loadBlocks(movie);
    runOutcome(inEntry([this] { stage_ = machine_->construct(Value::object(classes_.stage), {}).o; }),
               "Stage");
    if (stage_)
        machine_->keep(Value::object(stage_));
    // The document class, or a plain MovieClip, is the main timeline.
    auto it = linked_.find({&movie, 0});
    const std::string docClass = it == linked_.end() ? std::string() : it->second;
    runOutcome(inEntry([&] {
                   Value cls = docClass.empty() ? Value::object(classes_.movieClip) : findClass(docClass);
                   Value root = constructBound(cls, player_.root());
                   if (HostRecord* rec = record(root); rec && stage_)
                       rec->isMovieClip = true;
               }),
               "The document class");
    // It is on the stage from then on: a listener its constructor added hears ADDED_TO_STAGE.
    runOutcome(inEntry([this] {
                   Value event = machine_->construct(Value::object(classes_.event),
                                                     std::vector<Value>{machine_->str("addedToStage")});
                   dispatch(objectFor(player_.root()), event);
               }),
               "ADDED_TO_STAGE");
    // The first frame's children are constructed and bound before its script runs, as on every frame.
    inEntry([this] { constructLinked(player_.root(), 0); });
    runFrameScripts();
    collectIfAsked();
}

void As3Movie::tick() {
    RunningMovie r(this);
    if (!replaying_)
        machine_->beginTick();
    ++ticks_;
    clockMs_ += 1000.0 / frameRate();
    startContents();
    runOutcome(inEntry([this] { services_->runTick(*this); }), "A load or sound event");
    for (const auto& heard : streams_->takeOwed(*this))
        runOutcome(inEntry(heard), "A NetStream event");
    for (const auto& heard : streams_->advance(*this, 1 / frameRate()))
        runOutcome(inEntry(heard), "A NetStream event");
    runTimers();
    runTimeouts();
    runOutcome(inEntry([this] { broadcast(u"enterFrame"); }), "ENTER_FRAME");
    player_.step();
    runOutcome(inEntry([this] { constructLinked(player_.root(), 0); }), "A linked class");
    runFrameScripts();
    runOutcome(inEntry([this] { broadcast(u"exitFrame"); }), "EXIT_FRAME");
    collectIfAsked();
}

// setTimeout's and setInterval's callbacks due by the movie's clock.
void As3Movie::runTimeouts() {
    timersOf(*machine_).runDue(*machine_, clock(), [this](const Outcome& o) { runOutcome(o, "A timeout"); });
}

void As3Movie::runFrameScripts() {
    for (int round = 0; round < kMaxFrameScriptRounds; ++round) {
        bool ran = false;
        for (size_t k = 0; k < records_.size(); ++k) {
            HostRecord& rec = records_[k];
            if (rec.frameScripts.empty())
                continue;
            Instance* i = instanceOf(rec);
            if (!i || !i->timeline || i->timeline->currentFrame == rec.lastScriptFrame)
                continue;
            rec.lastScriptFrame = i->timeline->currentFrame;
            auto it = rec.frameScripts.find(rec.lastScriptFrame);
            if (it == rec.frameScripts.end())
                continue;
            ran = true;
            runOutcome(machine_->callFunction(machine_->kept(it->second), Value::object(objectOf(rec)), {}),
                       "A frame script");
        }
        if (!ran)
            break;
    }
}

// Sprites the timeline placed whose character is linked to a class are made that class's objects.
// Named instances the timeline placed fill the variables their container's class declares for them.
void As3Movie::constructLinked(Instance& owner, int nesting) {
    if (!owner.timeline || nesting > kMaxNesting)
        return;
    for (size_t k = 0; k < owner.timeline->displayList.size(); ++k) {
        Instance& i = *owner.timeline->displayList[k];
        if (!i.dynamic && !i.name.empty() && named_.insert(i.id).second)
            if (auto holder = byInstance_.find(owner.id); holder != byInstance_.end()) {
                Object* o = objectOf(records_[holder->second]);
                Name n = machine_->publicName(machine_->intern(i.name));
                const Binding* b = machine_->findBinding(o->traits_, n);
                if (b && b->kind_ == BindingKind::Slot) {
                    const InstanceId id = i.id;
                    Value child = objectFor(i);
                    machine_->setProperty(Value::object(o), n, child);
                    if (!player_.find(id))
                        return;
                }
            }
        if (!i.dynamic && !byInstance_.count(i.id))
            if (auto it = linked_.find({i.characterMovie(), i.characterId});
                it != linked_.end() && i.characterId != 0) {
                const InstanceId id = i.id;
                constructBound(findClass(it->second), i);
                if (!player_.find(id))
                    return; // its constructor changed the list
            }
        constructLinked(i, nesting + 1);
    }
}

void As3Movie::collectTargets(Instance& owner, std::vector<uint32_t>& out, int nesting) {
    if (auto it = byInstance_.find(owner.id); it != byInstance_.end())
        out.push_back(it->second);
    if (!owner.timeline || nesting > kMaxNesting)
        return;
    for (const auto& child : owner.timeline->displayList)
        collectTargets(*child, out, nesting + 1);
}

// ENTER_FRAME and EXIT_FRAME go to every display object that listens, on the list or off it.
void As3Movie::broadcast(const std::u16string& type) {
    std::vector<uint32_t> targets;
    for (size_t k = 0; k < records_.size(); ++k)
        if (records_[k].listeners.count(type) && !records_[k].isGraphics)
            targets.push_back(uint32_t(k));
    if (targets.empty())
        return;
    Value event = machine_->construct(Value::object(classes_.event),
                                      std::vector<Value>{machine_->str(utf16ToUtf8(type))});
    Machine::TempRoot keep(*machine_, event);
    for (uint32_t t : targets)
        dispatch(Value::object(objectOf(records_[t])), event, false);
}

std::shared_ptr<const ShapeData> As3Movie::drawingOf(InstanceId instance, uint32_t* version) const {
    auto it = byInstance_.find(instance);
    if (it == byInstance_.end())
        return nullptr;
    const HostRecord& r = records_[it->second];
    if (version)
        *version = r.drawing.version();
    return r.drawing.shape();
}

std::vector<std::shared_ptr<const PixelBitmap>> As3Movie::drawingBitmapsOf(InstanceId instance) const {
    auto it = byInstance_.find(instance);
    return it == byInstance_.end() ? std::vector<std::shared_ptr<const PixelBitmap>>{}
                                   : records_[it->second].drawing.bitmaps();
}

} // namespace spoolmar::avm2::flash
