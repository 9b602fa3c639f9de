#include "stage_hit_test.h"

#include "engine/io/read_limits.h"
#include "engine/render/hit_test.h"

namespace spoolmar {

Matrix stageMatrix(const Instance& i) {
    Matrix m = i.matrix;
    int guard = 0;
    for (const Instance* p = i.parent; p && guard < 256; p = p->parent, ++guard)
        m = p->matrix * m;
    return m;
}

namespace {

bool clipHit(const Movie& movie, const Instance& owner, const Matrix& toStage, Point p, int nesting);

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
            hitsCharacter(movie, *cmd.place.characterId, toStage * cmd.place.matrix.value_or(Matrix{}), p,
                          nesting + 1))
            return true;
    return false;
}

// Does anything a clip shows contain the stage point (its shapes, its sprites' shapes, its buttons' hit
// areas)?
bool clipHit(const Movie& movie, const Instance& owner, const Matrix& toStage, Point p, int nesting) {
    if (!owner.timeline || nesting > limits::kMaxSpriteNesting)
        return false;
    for (const auto& child : owner.timeline->displayList) {
        const Instance& i = *child;
        if (!i.visible || i.clipDepth)
            continue;
        Matrix m = toStage * i.matrix;
        if (const auto* shape = as<ShapeCharacter>(i.character)) {
            if (hitTestShape(shape->shape, m, p))
                return true;
        } else if (const auto* button = as<ButtonCharacter>(i.character)) {
            const Movie& from = i.characterMovie() ? *i.characterMovie() : movie;
            for (const ButtonRecord& rec : button->records)
                if (rec.states & kButtonHitTest)
                    if (const auto* hs = from.get<ShapeCharacter>(rec.characterId))
                        if (hitTestShape(hs->shape, m * rec.matrix, p))
                            return true;
        } else if (clipHit(movie, i, m, p, nesting + 1)) {
            return true;
        }
    }
    return false;
}

// The topmost button whose hit shapes contain the stage point, or 0.
InstanceId buttonAt(const Movie& movie, const Instance& owner, const Matrix& toStage, Point p, int nesting,
                    const TakesMouse& takesMouse) {
    if (!owner.timeline || nesting > 64)
        return 0;
    const auto& list = owner.timeline->displayList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Instance& i = **it;
        if (!i.visible)
            continue;
        Matrix m = toStage * i.matrix;
        if (const auto* button = as<ButtonCharacter>(i.character)) {
            const Movie& from = i.characterMovie() ? *i.characterMovie() : movie;
            for (const ButtonRecord& rec : button->records)
                if ((rec.states & kButtonHitTest) &&
                    hitsCharacter(from, rec.characterId, m * rec.matrix, p, 0))
                    return i.id;
            continue;
        }
        // A clip with onPress, onRelease... handlers takes the mouse as a button does.
        if (takesMouse && i.isSprite() && takesMouse(i.id) && clipHit(movie, i, m, p, nesting + 1))
            return i.id;
        if (InstanceId id = buttonAt(movie, i, m, p, nesting + 1, takesMouse))
            return id;
    }
    return 0;
}

const Instance* fieldAt(const Instance& owner, const Matrix& toStage, Point p, int nesting) {
    if (!owner.timeline || nesting > limits::kMaxSpriteNesting)
        return nullptr;
    const auto& list = owner.timeline->displayList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Instance& i = **it;
        if (!i.visible || i.clipDepth)
            continue;
        const Matrix m = toStage * i.matrix;
        if (const auto* field = as<EditTextCharacter>(i.character)) {
            const Point local = m.inverted().apply(p);
            const Rect& b = field->bounds;
            if (local.x >= b.xmin && local.x < b.xmax && local.y >= b.ymin && local.y < b.ymax)
                return &i;
        } else if (const Instance* inner = fieldAt(i, m, p, nesting + 1)) {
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
        if (const Instance* field = fieldAt(level, m, p, 0))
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
        if (InstanceId id = buttonAt(movie, level, level.matrix, p, 0, takesMouse))
            return id;
    }
    return 0;
}

bool clipCoversStagePoint(const Movie& movie, const Instance& clip, Point p) {
    return clipHit(movie, clip, stageMatrix(clip), p, 0);
}

bool instanceShowsStagePoint(const Movie& movie, const Instance& i, Point p) {
    const Matrix m = stageMatrix(i);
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
