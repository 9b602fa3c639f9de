#include "symbol_size.h"

#include <algorithm>

namespace spoolmar {

namespace {

// Shapes of a clip's first frame measured, at most.
constexpr size_t kMaxMeasuredShapes = 256;

void addBox(double& x0, double& y0, double& x1, double& y1, bool& any, const Rect& b, const Matrix& m) {
    for (Point p : {Point{double(b.xmin), double(b.ymin)}, Point{double(b.xmax), double(b.ymin)},
                    Point{double(b.xmin), double(b.ymax)}, Point{double(b.xmax), double(b.ymax)}}) {
        Point q = m.apply(p);
        if (!any)
            x0 = x1 = q.x, y0 = y1 = q.y;
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        any = true;
    }
}

} // namespace

std::optional<std::pair<double, double>> exportedSymbolSize(const Movie& movie, std::string_view name) {
    const Character* c = nullptr;
    for (const ExportedAsset& e : movie.exports)
        if (e.name == name)
            c = movie.character(e.id);
    // An ActionScript 3 movie names its symbols by the classes SymbolClass links them to.
    for (const ExportedAsset& e : movie.symbolClasses)
        if (!c && e.name == name)
            c = movie.character(e.id);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    if (const auto* shape = as<ShapeCharacter>(c)) {
        addBox(x0, y0, x1, y1, any, shape->shape.bounds, Matrix{});
    } else if (const auto* bitmap = as<BitmapCharacter>(c)) {
        if (bitmap->width > 0 && bitmap->height > 0)
            return std::pair<double, double>{bitmap->width, bitmap->height};
    } else if (const auto* sprite = as<SpriteCharacter>(c); sprite && !sprite->timeline.frames.empty()) {
        size_t measured = 0;
        for (const DisplayCommand& cmd : sprite->timeline.frames[0].commands) {
            if (cmd.type != DisplayCommand::Type::Place || !cmd.place.characterId ||
                ++measured > kMaxMeasuredShapes)
                continue;
            if (const auto* s = movie.get<ShapeCharacter>(*cmd.place.characterId))
                addBox(x0, y0, x1, y1, any, s->shape.bounds, cmd.place.matrix().value_or(Matrix{}));
        }
    }
    if (!any || x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return std::pair<double, double>{(x1 - x0) / 20, (y1 - y0) / 20};
}

} // namespace spoolmar
