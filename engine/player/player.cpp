#include "engine/player/player.h"

#include <algorithm>
#include <map>

#include "engine/io/read_limits.h"

namespace spoolmar {

// ---- Instance, TimelineInstance

Instance* TimelineInstance::at(int32_t depth) const {
    auto it = std::lower_bound(displayList.begin(), displayList.end(), depth,
                               [](const std::unique_ptr<Instance>& i, int32_t d) { return i->depth < d; });
    return it != displayList.end() && (*it)->depth == depth ? it->get() : nullptr;
}

std::unique_ptr<Instance> Instance::clone(Instance* newParent) const {
    auto c = std::make_unique<Instance>();
    static_cast<PlacedProperties&>(*c) = *this;
    c->id = id;
    c->depth = depth;
    c->characterId = characterId;
    c->character = character;
    c->parent = newParent;
    c->buttonState = buttonState;
    c->placedAtFrame = placedAtFrame;
    c->dynamic = dynamic;
    c->scriptMoved = scriptMoved;
    c->nesting = nesting;
    c->bornAtStep = bornAtStep;
    if (timeline) {
        c->timeline = std::make_unique<TimelineInstance>();
        c->timeline->timeline = timeline->timeline;
        c->timeline->movie = timeline->movie;
        c->timeline->currentFrame = timeline->currentFrame;
        c->timeline->playing = timeline->playing;
        c->timeline->displayList.reserve(timeline->displayList.size());
        for (const auto& child : timeline->displayList)
            c->timeline->displayList.push_back(child->clone(c.get()));
    }
    return c;
}

namespace {

// What a PlaceCommand does to a depth, given what stands there. Shared by playing forward and by
// rebuilding an earlier frame, so both follow the same rules.
enum class PlaceAction { Ignore, Create, Replace, ReplaceKeeping, Update };

PlaceAction decide(const PlaceCommand& p, bool occupied, uint16_t standing) {
    if (p.move) {
        if (!occupied)
            return p.characterId ? PlaceAction::Create : PlaceAction::Ignore;
        if (p.characterId && *p.characterId != standing)
            return PlaceAction::ReplaceKeeping;
        return PlaceAction::Update;
    }
    if (!p.characterId)
        return PlaceAction::Ignore;
    if (!occupied)
        return PlaceAction::Create;
    return *p.characterId != standing ? PlaceAction::Replace : PlaceAction::Update;
}

void applyFields(PlacedProperties& d, const PlaceCommand& p, bool keepTransform) {
    if (!keepTransform) {
        if (std::optional<Matrix> m = p.matrix())
            d.matrix = *m;
        if (std::optional<ColorTransform> cx = p.colorTransform())
            d.colorTransform = *cx;
    }
    if (p.ratio)
        d.ratio = *p.ratio;
    if (p.name())
        d.name = *p.name();
    if (p.clipDepth)
        d.clipDepth = *p.clipDepth;
    if (p.blendMode)
        d.blendMode = *p.blendMode;
    if (p.cacheAsBitmap)
        d.cacheAsBitmap = *p.cacheAsBitmap;
    if (p.visible)
        d.visible = *p.visible;
    if (p.backgroundColor()) // the instance's opaque background; a clear colour gives none
        d.opaqueBackground =
            p.backgroundColor()->a == 0
                ? std::nullopt
                : std::optional<uint32_t>(uint32_t(p.backgroundColor()->r) << 16 |
                                          uint32_t(p.backgroundColor()->g) << 8 | p.backgroundColor()->b);
    if (!p.filters().empty())
        d.filters = p.filters();
}

PlacedProperties fresh(const PlaceCommand& p) {
    PlacedProperties d;
    applyFields(d, p, false);
    d.clipActions = p.clipActions();
    return d;
}

// A display list reduced to what rebuilding an earlier frame needs.
struct Ghost : PlacedProperties {
    uint16_t characterId = 0;
    int placedAt = 0;
};

} // namespace

// ---- Player

Player::Player(std::shared_ptr<const Movie> movie) : movie_(std::move(movie)) {
    emitting_ = false;
    reset();
    buildSnapshots();
    emitting_ = true;
    reset();
}

Player::~Player() = default;

void Player::reset() {
    clearEvents();
    root_ = std::make_unique<Instance>();
    ++treeVersion_;
    releaseDue_ = true;
    root_->id = nextId_++;
    root_->timeline = std::make_unique<TimelineInstance>();
    root_->timeline->timeline = &movie_->root;
    root_->timeline->movie = movie_.get();
    instances_ = 0;
    ++stepCount_;
    if (movie_->playableFrames() > 0) {
        enterFrame(*root_, 0);
        emitFrame(*root_, false);
    }
}

void Player::buildSnapshots() {
    snapshots_.clear();
    size_t held = 0;
    work_ = 0;
    const int total = totalFrames();
    for (int frame = 0; frame < total; ++frame) {
        if (frame % snapshotInterval_ == 0) {
            snapshots_.push_back({frame, root_->clone(), instances_});
            held += instances_;
            while (held > limits::kMaxSnapshotInstances && snapshots_.size() > 1) {
                // Too much held: keep every other snapshot, twice as far apart.
                snapshotInterval_ *= 2;
                std::vector<Snapshot> kept;
                held = 0;
                for (auto& s : snapshots_)
                    if (s.frame % snapshotInterval_ == 0) {
                        held += s.instances;
                        kept.push_back(std::move(s));
                    }
                snapshots_ = std::move(kept);
            }
        }
        if (frame + 1 < total) {
            if (work_ > limits::kMaxSnapshotWork)
                break;
            step();
        }
    }
}

void Player::restore(const Snapshot& s) {
    root_ = s.root->clone();
    instances_ = s.instances;
    renumber(*root_);
    ++treeVersion_;
    releaseDue_ = true;
}

void Player::renumber(Instance& i) {
    i.id = nextId_++;
    i.bornAtStep = 0;
    if (i.timeline)
        for (auto& c : i.timeline->displayList)
            renumber(*c);
}

void Player::step() {
    clearEvents();
    releaseUnusedMovies();
    ++stepCount_;
    advance(*root_);
    for (auto& [number, level] : levels_)
        advance(*level);
}

void Player::seek(int frame) {
    const int total = totalFrames();
    if (total == 0 || snapshots_.empty())
        return;
    frame = std::clamp(frame, 0, total - 1);
    const bool playing = isPlaying();
    size_t index = std::min<size_t>(size_t(frame / snapshotInterval_), snapshots_.size() - 1);
    while (index > 0 && snapshots_[index].frame > frame)
        --index;
    emitting_ = false;
    levels_.clear();
    restore(snapshots_[index]);
    work_ = 0;
    for (int f = snapshots_[index].frame; f < frame && work_ <= limits::kMaxSnapshotWork; ++f)
        step();
    emitting_ = true;
    clearEvents();
    releaseUnusedMovies();
    emitFramesOfTree(*root_);
    root_->timeline->playing = playing;
}

void Player::advance(Instance& owner) {
    TimelineInstance& tl = *owner.timeline;
    ++work_;
    if (tl.timeline && tl.playing && tl.frameCount() > 1) {
        int next = tl.currentFrame + 1;
        if (next >= tl.frameCount()) {
            seekBack(owner, 0);
        } else {
            enterFrame(owner, next);
            tl.currentFrame = next;
            emitFrame(owner, false);
        }
    }
    for (size_t i = 0; i < tl.displayList.size(); ++i) {
        Instance& child = *tl.displayList[i];
        work_ += 1;
        if (child.timeline && child.bornAtStep != stepCount_)
            advance(child);
    }
}

void Player::enterFrame(Instance& owner, int frame) {
    const Frame& f = owner.timeline->timeline->frames[size_t(frame)];
    for (const DisplayCommand& c : f.commands) {
        if (c.type == DisplayCommand::Type::Place)
            applyPlace(owner, c.place, frame);
        else
            applyRemove(owner, c.remove.depth);
    }
}

void Player::applyPlace(Instance& owner, const PlaceCommand& p, int frame) {
    TimelineInstance& tl = *owner.timeline;
    Instance* standing = tl.at(p.depth);
    if (standing && standing->dynamic)
        return; // a script's instance: the timeline leaves it alone
    switch (decide(p, standing != nullptr, standing ? standing->characterId : 0)) {
    case PlaceAction::Ignore:
        return;
    case PlaceAction::Create:
    case PlaceAction::Replace:
        place(owner, *p.characterId, p.depth, fresh(p), frame);
        return;
    case PlaceAction::ReplaceKeeping: {
        PlacedProperties props = *standing;
        applyFields(props, p, false);
        props.clipActions = p.clipActions(); // the new character's, as rebuilding an earlier frame gives
        place(owner, *p.characterId, p.depth, props, frame);
        return;
    }
    case PlaceAction::Update:
        applyFields(*standing, p, standing->scriptMoved);
        return;
    }
}

Instance* Player::place(Instance& owner, uint16_t characterId, int32_t depth, const PlacedProperties& props,
                        int placedAtFrame) {
    auto& list = owner.timeline->displayList;
    auto it = std::lower_bound(list.begin(), list.end(), depth,
                               [](const std::unique_ptr<Instance>& i, int32_t d) { return i->depth < d; });
    if (it != list.end() && (*it)->depth == depth)
        destroy(owner, size_t(it - list.begin()));
    auto instance = makeInstance(owner, characterId, depth);
    if (!instance)
        return nullptr;
    static_cast<PlacedProperties&>(*instance) = props;
    instance->maskedBy = instance->masking = 0; // a script mask is the instance's own, not its place's
    instance->placedAtFrame = placedAtFrame;
    Instance* placed = insert(owner, std::move(instance));
    if (emitting_) {
        PlayerEvent e;
        e.type = PlayerEvent::Type::Placed;
        e.instance = placed;
        e.parent = &owner;
        e.id = placed->id;
        e.depth = placed->depth;
        e.characterId = placed->characterId;
        e.name = placed->name;
        e.clipActions = placed->clipActions;
        pushEvent(std::move(e));
    }
    startInstance(owner, *placed);
    return placed;
}

void Player::applyRemove(Instance& owner, int32_t depth) {
    auto& list = owner.timeline->displayList;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->depth == depth) {
            if (!list[i]->dynamic)
                destroy(owner, i);
            return;
        }
}

std::unique_ptr<Instance> Player::makeInstance(Instance& owner, uint16_t characterId, int32_t depth) {
    if (madeAtStep_ != stepCount_) {
        madeAtStep_ = stepCount_;
        madeInStep_ = 0;
    }
    if (instances_ >= limits::kMaxInstances || madeInStep_ >= limits::kMaxInstances ||
        owner.timeline->displayList.size() >= limits::kMaxDepthsPerTimeline)
        return nullptr;
    ++madeInStep_;
    auto i = std::make_unique<Instance>();
    i->id = nextId_++;
    i->depth = depth;
    i->characterId = characterId;
    const Movie& movie = movieOf(owner);
    i->character = characterId ? movie.character(characterId) : nullptr;
    i->nesting = owner.nesting + 1;
    i->bornAtStep = stepCount_;
    if (i->nesting < limits::kMaxSpriteNesting) {
        if (auto* sprite = as<SpriteCharacter>(i->character)) {
            i->timeline = std::make_unique<TimelineInstance>();
            i->timeline->timeline = &sprite->timeline;
        } else if (i->isButton() || characterId == 0) {
            i->timeline = std::make_unique<TimelineInstance>(); // records of the state, or a script's clip
        }
        if (i->timeline)
            i->timeline->movie = &movie;
    }
    return i;
}

Instance* Player::insert(Instance& owner, std::unique_ptr<Instance> instance) {
    auto& list = owner.timeline->displayList;
    auto it = std::lower_bound(list.begin(), list.end(), instance->depth,
                               [](const std::unique_ptr<Instance>& i, int32_t d) { return i->depth < d; });
    instance->parent = &owner;
    Instance* raw = instance.get();
    const bool leaf = !raw->timeline || raw->timeline->displayList.empty();
    list.insert(it, std::move(instance));
    ++instances_;
    if (leaf && indexVersion_ == treeVersion_)
        byId_.emplace(raw->id, raw); // find()'s index stays whole
    else
        ++treeVersion_;
    return raw;
}

void Player::startInstance(Instance& /*owner*/, Instance& instance) {
    if (instance.isSprite() && instance.timeline->frameCount() > 0) {
        instance.timeline->currentFrame = 0;
        enterFrame(instance, 0);
        emitFrame(instance, false);
    } else if (instance.isButton() && instance.timeline) {
        buildButtonRecords(instance);
    }
}

void Player::buildButtonRecords(Instance& button) {
    auto* b = as<ButtonCharacter>(button.character);
    auto& list = button.timeline->displayList;
    const uint8_t bit = uint8_t(button.buttonState);
    auto wanted = [&](const Instance& i) {
        for (const auto& r : b->records)
            if ((r.states & bit) && r.depth == i.depth && r.characterId == i.characterId)
                return true;
        return false;
    };
    for (size_t i = list.size(); i-- > 0;)
        if (!wanted(*list[i]))
            destroy(button, i);
    for (const auto& r : b->records) {
        if (!(r.states & bit))
            continue;
        if (Instance* standing = button.timeline->at(r.depth);
            standing && standing->characterId == r.characterId)
            continue;
        PlacedProperties props;
        props.matrix = r.matrix;
        props.colorTransform = r.colorTransform;
        props.blendMode = r.blendMode;
        props.filters = r.filters;
        place(button, r.characterId, r.depth, props, 0);
    }
}

void Player::destroy(Instance& owner, size_t index) {
    auto& list = owner.timeline->displayList;
    std::unique_ptr<Instance> gone = std::move(list[index]);
    list.erase(list.begin() + long(index));
    releaseDue_ = releaseDue_ || gone->timeline; // a clip may have held the last use of a loaded movie
    if (indexVersion_ == treeVersion_) {
        // find()'s index forgets the instances that go.
        auto forget = [&](auto& self, const Instance& i) -> void {
            byId_.erase(i.id);
            if (i.timeline)
                for (const auto& c : i.timeline->displayList)
                    self(self, *c);
        };
        forget(forget, *gone);
    }
    size_t n = 0;
    countTree(*gone, n);
    instances_ -= std::min(instances_, n);
    if (!eventRefs_.empty()) {
        // Events of this call about instances that go now must not point at them any more.
        auto forget = [&](auto& self, const Instance& i) -> void {
            auto [from, to] = eventRefs_.equal_range(&i);
            for (auto it = from; it != to; ++it) {
                PlayerEvent& e = events_[it->second];
                if (e.instance == &i)
                    e.instance = nullptr;
                if (e.parent == &i)
                    e.parent = nullptr;
            }
            eventRefs_.erase(from, to);
            if (i.timeline)
                for (const auto& c : i.timeline->displayList)
                    self(self, *c);
        };
        forget(forget, *gone);
    }
    if (emitting_) {
        PlayerEvent e;
        e.type = PlayerEvent::Type::Removed;
        e.parent = &owner;
        e.id = gone->id;
        e.depth = gone->depth;
        e.characterId = gone->characterId;
        e.name = gone->name;
        e.clipActions = gone->clipActions;
        pushEvent(std::move(e));
    }
}

void Player::pushEvent(PlayerEvent e) {
    if (e.instance)
        eventRefs_.emplace(e.instance, events_.size());
    if (e.parent && e.parent != e.instance)
        eventRefs_.emplace(e.parent, events_.size());
    events_.push_back(std::move(e));
}

void Player::countTree(const Instance& i, size_t& n) const {
    ++n;
    if (i.timeline)
        for (const auto& c : i.timeline->displayList)
            countTree(*c, n);
}

void Player::seekBack(Instance& owner, int target) {
    TimelineInstance& tl = *owner.timeline;
    // The display list of frame `target` as the timeline alone makes it.
    std::map<int32_t, Ghost> ghosts;
    for (int f = 0; f <= target; ++f) {
        for (const DisplayCommand& c : tl.timeline->frames[size_t(f)].commands) {
            if (c.type == DisplayCommand::Type::Remove) {
                ghosts.erase(c.remove.depth);
                continue;
            }
            const PlaceCommand& p = c.place;
            auto it = ghosts.find(p.depth);
            switch (decide(p, it != ghosts.end(), it != ghosts.end() ? it->second.characterId : 0)) {
            case PlaceAction::Ignore:
                break;
            case PlaceAction::Create:
            case PlaceAction::Replace: {
                Ghost g;
                static_cast<PlacedProperties&>(g) = fresh(p);
                g.characterId = *p.characterId;
                g.placedAt = f;
                ghosts[p.depth] = std::move(g);
                break;
            }
            case PlaceAction::ReplaceKeeping:
                applyFields(it->second, p, false);
                it->second.characterId = *p.characterId;
                it->second.placedAt = f;
                it->second.clipActions = p.clipActions();
                break;
            case PlaceAction::Update:
                applyFields(it->second, p, false);
                break;
            }
        }
    }
    // Keep what the earlier frame has too; remove the rest; place what is missing.
    auto& list = tl.displayList;
    for (size_t i = list.size(); i-- > 0;) {
        Instance& standing = *list[i];
        if (standing.dynamic)
            continue;
        auto it = ghosts.find(standing.depth);
        if (it != ghosts.end() && it->second.characterId == standing.characterId &&
            it->second.placedAt == standing.placedAtFrame) {
            Matrix m = standing.matrix;
            ColorTransform cx = standing.colorTransform;
            std::span<const uint8_t> actions = standing.clipActions;
            static_cast<PlacedProperties&>(standing) = it->second;
            standing.clipActions = actions;
            if (standing.scriptMoved) {
                standing.matrix = m;
                standing.colorTransform = cx;
            }
            ghosts.erase(it);
        } else {
            destroy(owner, i);
        }
    }
    for (auto& [depth, g] : ghosts) {
        if (Instance* standing = tl.at(depth); standing && standing->dynamic)
            continue;
        place(owner, g.characterId, depth, g, g.placedAt);
    }
    tl.currentFrame = target;
    emitFrame(owner, false);
}

void Player::gotoFrame(Instance& clip, int frame) {
    if (!clip.isSprite() || clip.timeline->frameCount() == 0)
        return;
    TimelineInstance& tl = *clip.timeline;
    frame = std::clamp(frame, 0, tl.frameCount() - 1);
    if (frame == tl.currentFrame)
        return;
    if (frame < tl.currentFrame) {
        seekBack(clip, frame);
        return;
    }
    for (int f = tl.currentFrame + 1; f <= frame; ++f)
        enterFrame(clip, f);
    tl.currentFrame = frame;
    emitFrame(clip, false);
}

void Player::setPlaying(Instance& clip, bool playing) {
    if (clip.timeline)
        clip.timeline->playing = playing;
}

Instance* Player::createInstance(Instance& parent, uint16_t characterId, int32_t depth,
                                 const std::string& name) {
    if (!parent.timeline)
        return nullptr;
    PlacedProperties props;
    props.name = name;
    Instance* i = place(parent, characterId, depth, props, -1);
    if (i)
        i->dynamic = true;
    return i;
}

Instance* Player::duplicateInstance(Instance& source, int32_t depth, const std::string& name) {
    if (!source.parent || (source.parent->timeline && source.parent->timeline->at(depth) == &source))
        return nullptr;
    PlacedProperties props = source;
    props.name = name;
    Instance* i = place(*source.parent, source.characterId, depth, props, -1);
    if (i) {
        i->dynamic = true;
        i->scriptMoved = source.scriptMoved;
    }
    return i;
}

void Player::removeInstance(Instance& instance) {
    Instance* owner = instance.parent;
    if (!owner)
        return;
    auto& list = owner->timeline->displayList;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &instance) {
            destroy(*owner, i);
            return;
        }
}

void Player::setButtonState(Instance& button, ButtonState state) {
    if (!button.isButton() || !button.timeline || button.buttonState == state)
        return;
    ButtonState from = button.buttonState;
    button.buttonState = state;
    buildButtonRecords(button);
    PlayerEvent e;
    e.type = PlayerEvent::Type::ButtonStateChanged;
    e.instance = &button;
    e.parent = button.parent;
    e.id = button.id;
    e.from = from;
    e.to = state;
    pushEvent(std::move(e));
}

void Player::emitFrame(Instance& owner, bool bySeek) {
    if (!emitting_)
        return;
    PlayerEvent e;
    e.type = PlayerEvent::Type::FrameEntered;
    e.instance = &owner;
    e.parent = owner.parent;
    e.id = owner.id;
    e.frame = owner.timeline->currentFrame;
    e.frameData = &owner.timeline->timeline->frames[size_t(e.frame)];
    e.seek = bySeek;
    pushEvent(std::move(e));
}

void Player::emitFramesOfTree(Instance& owner) {
    if (owner.isSprite() && owner.timeline->frameCount() > 0)
        emitFrame(owner, true);
    if (owner.timeline)
        for (auto& c : owner.timeline->displayList)
            emitFramesOfTree(*c);
}

const Movie& Player::movieOf(const Instance& owner) const {
    return owner.timeline && owner.timeline->movie ? *owner.timeline->movie : *movie_;
}

void Player::clearDisplayList(Instance& owner) {
    if (!owner.timeline)
        return;
    while (!owner.timeline->displayList.empty())
        destroy(owner, owner.timeline->displayList.size() - 1);
}

bool Player::loadMovie(Instance& clip, std::shared_ptr<const Movie> movie) {
    if (!clip.timeline || !movie)
        return false;
    const bool held = movie == movie_ || std::find(loaded_.begin(), loaded_.end(), movie) != loaded_.end();
    if (!held && loaded_.size() >= kMaxLoadedMovies)
        return false;
    if (!held && movie != movie_)
        loaded_.push_back(movie);
    clearDisplayList(clip);
    TimelineInstance& tl = *clip.timeline;
    tl.timeline = &movie->root;
    tl.movie = movie.get();
    tl.currentFrame = 0;
    tl.playing = true;
    ++treeVersion_;
    releaseDue_ = true;
    if (tl.frameCount() > 0) {
        enterFrame(clip, 0);
        emitFrame(clip, false);
    }
    return true;
}

Instance* Player::loadLevel(int number, std::shared_ptr<const Movie> movie) {
    if (number <= 0)
        return loadMovie(*root_, std::move(movie)) ? root_.get() : nullptr;
    if (auto it = levels_.find(number); it != levels_.end())
        return loadMovie(*it->second, std::move(movie)) ? it->second.get() : nullptr;
    if (levels_.size() >= kMaxLevels)
        return nullptr;
    // In the tree before its movie starts, so that what the movie's first frame places is found.
    auto it = levels_.emplace(number, std::make_unique<Instance>()).first;
    Instance& level = *it->second;
    level.id = nextId_++;
    level.timeline = std::make_unique<TimelineInstance>();
    if (!loadMovie(level, std::move(movie))) {
        levels_.erase(it);
        return nullptr;
    }
    return &level;
}

void Player::unloadMovie(Instance& clip) {
    if (!clip.timeline)
        return;
    clearDisplayList(clip);
    clip.timeline->timeline = nullptr;
    clip.timeline->currentFrame = 0;
    // What a script attaches to it later comes from the movie around it.
    const Movie* around = clip.characterMovie();
    clip.timeline->movie = around ? around : movie_.get();
    ++treeVersion_;
    releaseDue_ = true;
}

void Player::unloadLevel(int number) {
    if (number <= 0) {
        unloadMovie(*root_);
        return;
    }
    auto it = levels_.find(number);
    if (it == levels_.end())
        return;
    clearDisplayList(*it->second);
    levels_.erase(it);
    ++treeVersion_;
    releaseDue_ = true;
}

Instance* Player::level(int number) {
    if (number == 0)
        return root_.get();
    auto it = levels_.find(number);
    return it == levels_.end() ? nullptr : it->second.get();
}

std::vector<Instance*> Player::levelRoots(std::vector<int>* numbers) {
    std::vector<Instance*> roots{root_.get()};
    if (numbers)
        *numbers = {0};
    for (auto& [number, level] : levels_) {
        roots.push_back(level.get());
        if (numbers)
            numbers->push_back(number);
    }
    return roots;
}

int Player::levelOf(const Instance& instance) const {
    const Instance* top = &instance;
    for (int guard = 0; top->parent && guard < 1024; ++guard)
        top = top->parent;
    if (top == root_.get())
        return 0;
    for (const auto& [number, level] : levels_)
        if (level.get() == top)
            return number;
    return -1;
}

void Player::releaseUnusedMovies() {
    if (loaded_.empty() || !releaseDue_)
        return;
    releaseDue_ = false;
    std::vector<const Movie*> used;
    std::vector<const Instance*> stack{root_.get()};
    for (const auto& [number, level] : levels_)
        stack.push_back(level.get());
    while (!stack.empty()) {
        const Instance* i = stack.back();
        stack.pop_back();
        if (!i->timeline)
            continue;
        if (i->timeline->movie && std::find(used.begin(), used.end(), i->timeline->movie) == used.end())
            used.push_back(i->timeline->movie);
        for (const auto& c : i->timeline->displayList)
            stack.push_back(c.get());
    }
    const size_t before = loaded_.size();
    std::erase_if(loaded_, [&](const std::shared_ptr<const Movie>& m) {
        return std::find(used.begin(), used.end(), m.get()) == used.end();
    });
    released_ += before - loaded_.size();
}

Instance* Player::find(InstanceId id) {
    // Hit tests and scripts look instances up many times between changes of the tree: an index,
    // rebuilt after a change, keeps a lookup from costing the whole tree each time.
    if (indexVersion_ != treeVersion_) {
        byId_.clear();
        std::vector<Instance*> stack{root_.get()};
        for (auto& [number, level] : levels_)
            stack.push_back(level.get());
        while (!stack.empty()) {
            Instance* i = stack.back();
            stack.pop_back();
            byId_.emplace(i->id, i);
            if (i->timeline)
                for (auto& c : i->timeline->displayList)
                    stack.push_back(c.get());
        }
        indexVersion_ = treeVersion_;
    }
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

} // namespace spoolmar
