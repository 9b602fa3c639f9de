#include "timeline_player.h"

#include <algorithm>

#include "engine/io/limits.h"
#include "engine/render/hit_test.h"

namespace spoolmar {

struct TimelinePlayer::DisplayList {
    const Timeline* timeline = nullptr;
    int frame = -1;
    std::map<uint16_t, Instance> instances; // by depth
};

struct TimelinePlayer::Instance {
    const Character* character = nullptr;
    Matrix matrix;
    ColorTransform cx;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 0;
    bool hasFilters = false, cacheAsBitmap = false, visible = true;
    std::unique_ptr<DisplayList> sprite; // sprites: their own timeline
    uint8_t buttonState = kButtonUp;     // buttons
};

namespace {

// Instances in a sprite's display list, its own sprites' included.
size_t subtreeSize(const TimelinePlayer::Instance& inst);
size_t listSize(const TimelinePlayer::DisplayList& list) {
    size_t n = 0;
    for (const auto& [depth, inst] : list.instances)
        n += 1 + subtreeSize(inst);
    return n;
}
size_t subtreeSize(const TimelinePlayer::Instance& inst) {
    return inst.sprite ? listSize(*inst.sprite) : 0;
}

struct Stepper {
    const Movie& movie;
    size_t& instances;

    void release(size_t n) { instances -= std::min(instances, n); }

    void startSprite(TimelinePlayer::Instance& inst, int nesting) {
        release(subtreeSize(inst));
        inst.sprite.reset();
        const auto* sprite = as<SpriteCharacter>(inst.character);
        if (!sprite || nesting >= limits::kMaxSpriteNesting)
            return;
        inst.sprite = std::make_unique<TimelinePlayer::DisplayList>();
        inst.sprite->timeline = &sprite->timeline;
        step(*inst.sprite, 0, nesting + 1);
    }

    void apply(TimelinePlayer::DisplayList& list, const Frame& frame, int nesting) {
        for (const DisplayCommand& cmd : frame.commands) {
            if (cmd.type == DisplayCommand::Type::Remove) {
                auto it = list.instances.find(cmd.remove.depth);
                if (it != list.instances.end()) {
                    release(1 + subtreeSize(it->second));
                    list.instances.erase(it);
                }
                continue;
            }
            const PlaceCommand& p = cmd.place;
            auto it = list.instances.find(p.depth);
            const Character* c = p.characterId ? movie.character(*p.characterId) : nullptr;
            if (!p.move || it == list.instances.end()) {
                if (!p.characterId)
                    continue; // nothing to place
                if (it == list.instances.end()) {
                    if (instances >= limits::kMaxInstances ||
                        list.instances.size() >= limits::kMaxDepthsPerTimeline)
                        continue;
                    ++instances;
                }
                TimelinePlayer::Instance& inst = list.instances[p.depth];
                release(subtreeSize(inst));
                inst = TimelinePlayer::Instance{};
                inst.character = c;
                set(inst, p);
                startSprite(inst, nesting);
                continue;
            }
            TimelinePlayer::Instance& inst = it->second;
            bool replaced = c && c != inst.character;
            if (c)
                inst.character = c;
            set(inst, p);
            if (replaced)
                startSprite(inst, nesting);
        }
    }

    static void set(TimelinePlayer::Instance& inst, const PlaceCommand& p) {
        if (p.matrix)
            inst.matrix = *p.matrix;
        if (p.colorTransform)
            inst.cx = *p.colorTransform;
        if (p.ratio)
            inst.ratio = *p.ratio;
        if (p.clipDepth)
            inst.clipDepth = *p.clipDepth;
        if (p.blendMode)
            inst.blendMode = *p.blendMode;
        if (p.cacheAsBitmap)
            inst.cacheAsBitmap = *p.cacheAsBitmap;
        if (p.visible)
            inst.visible = *p.visible;
        if (!p.filters.empty())
            inst.hasFilters = true;
    }

    // Moves `list` on to `frame` (the next frame, or frame 0 from a fresh list).
    void step(TimelinePlayer::DisplayList& list, int frame, int nesting) {
        const int count = list.timeline ? list.timeline->frameCount() : 0;
        if (count == 0)
            return;
        if (frame < list.frame || frame >= count) { // looping: the timeline starts afresh
            clear(list);
            frame = frame >= count ? 0 : frame;
        }
        // Sprites already standing play their next frame; those placed now start at their first.
        for (auto& [depth, inst] : list.instances)
            if (inst.sprite)
                advanceSprite(*inst.sprite, nesting + 1);
        for (int f = list.frame + 1; f <= frame; ++f)
            apply(list, list.timeline->frames[static_cast<size_t>(f)], nesting);
        list.frame = frame;
    }

    void advanceSprite(TimelinePlayer::DisplayList& list, int nesting) {
        const int count = list.timeline ? list.timeline->frameCount() : 0;
        if (count <= 1)
            return;
        step(list, list.frame + 1 >= count ? 0 : list.frame + 1, nesting);
    }

    void clear(TimelinePlayer::DisplayList& list) {
        release(listSize(list));
        list.instances.clear();
        list.frame = -1;
    }
};

void buildScene(const Movie& movie, const std::map<uint16_t, TimelinePlayer::Instance>& list,
                std::vector<SceneNode>& out, int nesting);

void buildNode(const Movie& movie, uint16_t depth, const TimelinePlayer::Instance& inst, SceneNode& node,
               int nesting) {
    node.character = inst.character;
    node.depth = depth;
    node.matrix = inst.matrix;
    node.colorTransform = inst.cx;
    node.ratio = inst.ratio;
    node.clipDepth = inst.clipDepth;
    node.visible = inst.visible;
    node.blendMode = inst.blendMode;
    node.hasFilters = inst.hasFilters;
    node.cacheAsBitmap = inst.cacheAsBitmap;
    if (nesting >= limits::kMaxSpriteNesting)
        return;
    if (inst.sprite) {
        buildScene(movie, inst.sprite->instances, node.children, nesting + 1);
    } else if (const auto* button = as<ButtonCharacter>(inst.character)) {
        std::vector<const ButtonRecord*> records;
        for (const ButtonRecord& rec : button->records)
            if (rec.states & inst.buttonState)
                records.push_back(&rec);
        std::stable_sort(records.begin(), records.end(),
                         [](const ButtonRecord* a, const ButtonRecord* b) { return a->depth < b->depth; });
        for (const ButtonRecord* rec : records) {
            const Character* c = movie.character(rec->characterId);
            if (!c || c == inst.character)
                continue;
            SceneNode child;
            child.character = c;
            child.depth = rec->depth;
            child.matrix = rec->matrix;
            child.colorTransform = rec->colorTransform;
            // A sprite in a button state shows its first frame.
            if (as<SpriteCharacter>(c)) {
                size_t count = 0;
                Stepper stepper{movie, count};
                TimelinePlayer::Instance temp;
                temp.character = c;
                stepper.startSprite(temp, nesting + 1);
                if (temp.sprite)
                    buildScene(movie, temp.sprite->instances, child.children, nesting + 2);
            }
            node.children.push_back(std::move(child));
        }
    }
}

void buildScene(const Movie& movie, const std::map<uint16_t, TimelinePlayer::Instance>& list,
                std::vector<SceneNode>& out, int nesting) {
    out.clear();
    out.reserve(list.size());
    for (const auto& [depth, inst] : list) {
        out.emplace_back();
        buildNode(movie, depth, inst, out.back(), nesting);
    }
}

} // namespace

TimelinePlayer::TimelinePlayer(std::shared_ptr<const Movie> movie) : m_movie(std::move(movie)) {
    reset();
    stepTo(0);
}

TimelinePlayer::~TimelinePlayer() = default;

void TimelinePlayer::reset() {
    m_root = std::make_unique<DisplayList>();
    m_root->timeline = &m_movie->root;
    m_frame = -1;
    m_instances = 0;
    m_sceneDirty = true;
}

void TimelinePlayer::stepTo(int frame) {
    Stepper stepper{*m_movie, m_instances};
    while (m_frame < frame) {
        stepper.step(*m_root, m_frame + 1, 0);
        ++m_frame;
    }
    m_sceneDirty = true;
}

void TimelinePlayer::seek(int frame) {
    const int count = frameCount();
    if (count <= 0)
        return;
    frame = std::clamp(frame, 0, count - 1);
    if (frame == m_frame)
        return;
    if (frame < m_frame)
        reset();
    stepTo(frame);
    updateButtons();
}

void TimelinePlayer::advance(int frames) {
    const int count = frameCount();
    if (count <= 0 || frames <= 0)
        return;
    int target = static_cast<int>((static_cast<long long>(m_frame) + frames) % count);
    if (target <= m_frame) {
        // Passing the end: the movie loops, and its timeline starts afresh.
        reset();
    }
    stepTo(target);
    updateButtons();
}

const std::vector<SceneNode>& TimelinePlayer::scene() {
    if (m_sceneDirty) {
        buildScene(*m_movie, m_root->instances, m_scene, 0);
        m_sceneDirty = false;
    }
    return m_scene;
}

namespace {

bool hitsButton(const Movie& movie, const ButtonCharacter& button, const Matrix& toStage, Point p,
                int nesting) {
    for (const ButtonRecord& rec : button.records) {
        if (!(rec.states & kButtonHitTest))
            continue;
        const Matrix m = toStage * rec.matrix;
        const Character* c = movie.character(rec.characterId);
        if (const auto* shape = as<ShapeCharacter>(c)) {
            if (hitTestShape(shape->shape, m, p))
                return true;
        } else if (const auto* sprite = as<SpriteCharacter>(c); sprite && nesting < 4) {
            // A sprite as hit area: the shapes of its first frame.
            if (!sprite->timeline.frames.empty())
                for (const DisplayCommand& cmd : sprite->timeline.frames[0].commands)
                    if (cmd.type == DisplayCommand::Type::Place && cmd.place.characterId)
                        if (const auto* s = movie.get<ShapeCharacter>(*cmd.place.characterId))
                            if (hitTestShape(s->shape, m * cmd.place.matrix.value_or(Matrix{}), p))
                                return true;
        }
    }
    return false;
}

// Visits the button instances of a display list tree, topmost last, with their full matrices.
template <class Fn>
void forEachButton(std::map<uint16_t, TimelinePlayer::Instance>& list, const Matrix& parent, Fn&& fn,
                   int nesting) {
    if (nesting > limits::kMaxSpriteNesting)
        return;
    for (auto& [depth, inst] : list) {
        Matrix m = parent * inst.matrix;
        if (inst.sprite)
            forEachButton(inst.sprite->instances, m, fn, nesting + 1);
        else if (as<ButtonCharacter>(inst.character))
            fn(inst, m);
    }
}

} // namespace

bool TimelinePlayer::updateButtons() {
    // The topmost button under the mouse is over (down while pressed); all others are up.
    Instance* hit = nullptr;
    forEachButton(
        m_root->instances, Matrix{},
        [&](Instance& inst, const Matrix& m) {
            if (hitsButton(*m_movie, *as<ButtonCharacter>(inst.character), m, m_mouse, 0))
                hit = &inst;
        },
        0);
    bool changed = false;
    forEachButton(
        m_root->instances, Matrix{},
        [&](Instance& inst, const Matrix&) {
            uint8_t state = &inst == hit ? (m_mouseDown ? kButtonDown : kButtonOver) : kButtonUp;
            if (inst.buttonState != state) {
                inst.buttonState = state;
                changed = true;
            }
        },
        0);
    if (changed)
        m_sceneDirty = true;
    return changed;
}

bool TimelinePlayer::mouseMove(Point stage) {
    m_mouse = stage;
    return updateButtons();
}

bool TimelinePlayer::mouseButton(bool down, Point stage) {
    m_mouse = stage;
    m_mouseDown = down;
    return updateButtons();
}

} // namespace spoolmar
