#include "stage_hit_test.h"

#include "engine/io/read_limits.h"
#include "engine/player/instance_geometry.h"
#include "engine/render/hit_test.h"

namespace spoolmar {

Matrix stageMatrix(const Instance& i) {
    return instanceToStage(i);
}

namespace {

// What a walk over the display tree reads: the movie, and the player a script mask is found in.
struct HitWalk {
    const Movie& movie;
    Player* player = nullptr;
    // Masks looked at so far, and inside how many of them the walk is: a mask's own script masks are
    // not asked (they may lead back), and past kMaxMaskTests masks cover everything.
    mutable int maskTests = 0;
    mutable int insideMask = 0;
};

// Masks one question of the pointer looks at, at most: a movie of masks over masks (each mask is
// asked again for each instance it masks) would otherwise take time without bound.
constexpr int kMaxMaskTests = 4096;

bool clipHit(const HitWalk& w, const Instance& owner, const Matrix& content, Point p, int nesting);
bool showsPoint(const HitWalk& w, const Instance& i, const Matrix& placed, Point p, int nesting);

// Whether a hit-area character contains the stage point: a shape, a morph at its start, or the shapes
// a sprite places in its first frame.
bool hitsCharacter(const Movie& movie, uint16_t id, const Matrix& toStage, Point p, int nesting) {
    const Character* c = movie.character(id);
    if (const auto* shape = as<ShapeCharacter>(c))
        return hitTestShape(shape->shape, toStage, p);
    if (const auto* morph = as<MorphCharacter>(c))
        return hitTestShape(morph->morph.start, toStage, p);
    const auto* sprite = as<SpriteCharacter>(c);
    if (!sprite || sprite->timeline.frames.empty() || nesting >= 8)
        return false;
    for (const DisplayCommand& cmd : sprite->timeline.frames.front().commands)
        if (cmd.type == DisplayCommand::Type::Place && cmd.place.characterId &&
            *cmd.place.characterId != id &&
            hitsCharacter(movie, *cmd.place.characterId, toStage * cmd.place.matrix().value_or(Matrix{}), p,
                          nesting + 1))
            return true;
    return false;
}

// Whether the point passes the masks of a child placed in its parent's content by `content`: the
// clip-depth mask below it, and the script mask it was given (found where it is in the tree).
bool passesMasks(const HitWalk& w, const Instance& child, const Matrix& content, Point p, int nesting) {
    if (nesting > limits::kMaxSpriteNesting)
        return false;
    auto covers = [&](const Instance& mask, const Matrix& placed) {
        if (++w.maskTests > kMaxMaskTests)
            return true;
        ++w.insideMask;
        const bool shown = showsPoint(w, mask, placed, p, nesting + 1);
        --w.insideMask;
        return shown;
    };
    if (const Instance* mask = clipMaskOf(child))
        if (!covers(*mask, content * mask->matrix))
            return false;
    if (child.maskedBy && w.player && w.insideMask == 0)
        if (const Instance* mask = w.player->find(child.maskedBy); mask && mask != &child)
            if (!covers(*mask, stageMatrix(*mask)))
                return false;
    return true;
}

// Whether an instance counts for the pointer at all: shown, and not a mask (what masks shows nothing).
bool takesPart(const Instance& i) {
    return i.visible && !i.clipDepth && !i.masking;
}

// Does what an instance placed by `placed` shows contain the stage point: within its scroll window,
// its background, its shapes, its buttons' hit areas and its children's (its own masks aside).
bool showsPoint(const HitWalk& w, const Instance& i, const Matrix& placed, Point p, int nesting) {
    if (!insideScrollWindow(i, placed, p))
        return false;
    if (onOpaqueBackground(i, placed, p))
        return true;
    const Matrix m = contentMatrix(i, placed);
    if (const auto* shape = as<ShapeCharacter>(i.character))
        return hitTestShape(shape->shape, m, p);
    if (const auto* morph = as<MorphCharacter>(i.character))
        return hitTestShape(morph->morph.start, m, p);
    if (const auto* button = as<ButtonCharacter>(i.character)) {
        const Movie& from = i.characterMovie() ? *i.characterMovie() : w.movie;
        for (const ButtonRecord& rec : button->records)
            if ((rec.states & kButtonHitTest) && hitsCharacter(from, rec.characterId, m * rec.matrix, p, 0))
                return true;
        return false;
    }
    return clipHit(w, i, m, p, nesting + 1);
}

// Does anything the children of a clip show contain the stage point (its shapes, its sprites' shapes,
// its buttons' hit areas)? `content` places the children.
bool clipHit(const HitWalk& w, const Instance& owner, const Matrix& content, Point p, int nesting) {
    if (!owner.timeline || nesting > limits::kMaxSpriteNesting)
        return false;
    for (const auto& child : owner.timeline->displayList) {
        const Instance& i = *child;
        if (takesPart(i) && passesMasks(w, i, content, p, nesting) &&
            showsPoint(w, i, content * i.matrix, p, nesting))
            return true;
    }
    return false;
}

// Whether the pointer can reach an instance at the stage point past what its parents do to it: their
// scroll windows, and the masks over it and over them.
bool reachable(const HitWalk& w, const Instance& i, Point p) {
    int guard = 0;
    for (const Instance* c = &i; c->parent && guard < 256; c = c->parent, ++guard) {
        const Matrix parentAt = stageMatrix(*c->parent);
        if (!insideScrollWindow(*c->parent, parentAt, p) ||
            !passesMasks(w, *c, contentMatrix(*c->parent, parentAt), p, 0))
            return false;
    }
    return true;
}

// The topmost button whose hit shapes contain the stage point, or 0. `content` places the owner's
// children.
InstanceId buttonAt(const HitWalk& w, const Instance& owner, const Matrix& content, Point p, int nesting,
                    const TakesMouse& takesMouse) {
    if (!owner.timeline || nesting > 64)
        return 0;
    const auto& list = owner.timeline->displayList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Instance& i = **it;
        if (!takesPart(i))
            continue;
        const Matrix m = content * i.matrix;
        if (!insideScrollWindow(i, m, p) || !passesMasks(w, i, content, p, nesting))
            continue;
        if (i.isButton()) {
            if (showsPoint(w, i, m, p, nesting))
                return i.id;
            continue;
        }
        // A clip with onPress, onRelease... handlers takes the mouse as a button does.
        if (takesMouse && i.isSprite() && takesMouse(i.id) && showsPoint(w, i, m, p, nesting + 1))
            return i.id;
        if (InstanceId id = buttonAt(w, i, contentMatrix(i, m), p, nesting + 1, takesMouse))
            return id;
    }
    return 0;
}

const Instance* fieldAt(const HitWalk& w, const Instance& owner, const Matrix& content, Point p,
                        int nesting) {
    if (!owner.timeline || nesting > limits::kMaxSpriteNesting)
        return nullptr;
    const auto& list = owner.timeline->displayList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Instance& i = **it;
        if (!takesPart(i))
            continue;
        const Matrix m = content * i.matrix;
        if (!insideScrollWindow(i, m, p) || !passesMasks(w, i, content, p, nesting))
            continue;
        if (const auto* field = as<EditTextCharacter>(i.character)) {
            const Point local = contentMatrix(i, m).inverted().apply(p);
            const Rect& b = field->bounds;
            if (local.x >= b.xmin && local.x < b.xmax && local.y >= b.ymin && local.y < b.ymax)
                return &i;
        } else if (const Instance* inner = fieldAt(w, i, contentMatrix(i, m), p, nesting + 1)) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

const Instance* textFieldOnStage(Player& player, Point p) {
    std::vector<Instance*> levels = player.levelRoots();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const Instance& level = **it;
        if (&level != &player.root() && !level.visible)
            continue;
        const Matrix m = &level == &player.root() ? Matrix{} : level.matrix;
        if (const Instance* field =
                fieldAt(HitWalk{player.movie(), &player}, level, contentMatrix(level, m), p, 0))
            return field;
    }
    return nullptr;
}

// The topmost button of any level whose hit shapes contain the stage point, or 0.
InstanceId buttonOnStage(Player& player, const Movie& movie, Point p, const TakesMouse& takesMouse) {
    std::vector<Instance*> levels = player.levelRoots();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const Instance& level = **it;
        if (!level.visible)
            continue;
        // Each level, level 0 too, is drawn moved by its root's matrix.
        if (InstanceId id = buttonAt(HitWalk{movie, &player}, level, contentMatrix(level, level.matrix), p, 0,
                                     takesMouse))
            return id;
    }
    return 0;
}

bool clipCoversStagePoint(Player& player, const Movie& movie, const Instance& clip, Point p) {
    const HitWalk w{movie, &player};
    return reachable(w, clip, p) && showsPoint(w, clip, stageMatrix(clip), p, 0);
}

bool instanceShowsStagePoint(const Movie& movie, const Instance& i, Point p) {
    const Matrix placed = stageMatrix(i);
    if (!insideScrollWindow(i, placed, p))
        return false;
    if (onOpaqueBackground(i, placed, p))
        return true;
    const Matrix m = contentMatrix(i, placed);
    const Movie& from = i.characterMovie() ? *i.characterMovie() : movie;
    if (const auto* button = as<ButtonCharacter>(i.character)) {
        for (const ButtonRecord& rec : button->records)
            if ((rec.states & kButtonHitTest) && hitsCharacter(from, rec.characterId, m * rec.matrix, p, 0))
                return true;
        return false;
    }
    if (as<ShapeCharacter>(i.character) || as<MorphCharacter>(i.character))
        return hitsCharacter(from, i.characterId, m, p, 0);
    Rect box;
    Matrix toBox = m;
    if (const auto* text = as<TextCharacter>(i.character)) {
        box = text->bounds;
        toBox = m * text->matrix;
    } else if (const auto* field = as<EditTextCharacter>(i.character)) {
        box = field->bounds;
    } else {
        return false;
    }
    const Point local = toBox.inverted().apply(p);
    return local.x >= box.xmin && local.x < box.xmax && local.y >= box.ymin && local.y < box.ymax;
}

} // namespace spoolmar
