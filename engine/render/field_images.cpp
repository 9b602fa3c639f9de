#include "field_images.h"

#include <algorithm>

namespace spoolmar {

namespace {

// Shapes of a clip's first frame drawn for an image, at most.
constexpr size_t kMaxImageShapes = 256;

const Character* exported(const Movie& movie, const std::string& src) {
    if (src.empty())
        return nullptr;
    for (const ExportedAsset& e : movie.exports)
        if (e.name == src)
            return movie.character(e.id);
    // An ActionScript 3 movie names its symbols by the classes SymbolClass links them to.
    for (const ExportedAsset& e : movie.symbolClasses)
        if (e.name == src)
            return movie.character(e.id);
    return nullptr;
}

// A bitmap's own size (twips) where the file gives it; JPEG data says it only once decoded.
Rect bitmapRect(const BitmapCharacter& b) {
    return {0, b.width * 20, 0, b.height * 20};
}

// What a character draws, its own bounds: the shapes placed on a clip's first frame, or itself.
struct Drawn {
    std::vector<std::pair<const ShapeData*, Matrix>> shapes;
    Rect bounds;
    bool any = false;
};

void addShape(Drawn& d, const ShapeData& shape, const Matrix& m) {
    d.shapes.emplace_back(&shape, m);
    const Rect& b = shape.bounds;
    for (Point p : {Point{double(b.xmin), double(b.ymin)}, Point{double(b.xmax), double(b.ymin)},
                    Point{double(b.xmin), double(b.ymax)}, Point{double(b.xmax), double(b.ymax)}}) {
        Point q = m.apply(p);
        if (!d.any)
            d.bounds = {int32_t(q.x), int32_t(q.x), int32_t(q.y), int32_t(q.y)};
        d.bounds.xmin = std::min(d.bounds.xmin, int32_t(q.x)),
        d.bounds.xmax = std::max(d.bounds.xmax, int32_t(q.x));
        d.bounds.ymin = std::min(d.bounds.ymin, int32_t(q.y)),
        d.bounds.ymax = std::max(d.bounds.ymax, int32_t(q.y));
        d.any = true;
    }
}

Drawn drawnOf(const Movie& movie, const Character* c, std::vector<std::unique_ptr<ShapeData>>& made) {
    Drawn d;
    if (const auto* shape = as<ShapeCharacter>(c)) {
        addShape(d, shape->shape, Matrix{});
    } else if (const auto* bitmap = as<BitmapCharacter>(c)) {
        Rect r = bitmapRect(*bitmap);
        if (r.width() <= 0 || r.height() <= 0)
            return d;
        auto rect = std::make_unique<ShapeData>();
        FillStyle fill;
        fill.type = FillType::ClippedBitmap;
        fill.bitmapId = bitmap->id;
        fill.matrix = Matrix::scale(20, 20);
        rect->fills.push_back(fill);
        Path p;
        p.fill0 = 1;
        p.start = Point{0, 0};
        for (Point to : {Point{double(r.xmax), 0}, Point{double(r.xmax), double(r.ymax)},
                         Point{0, double(r.ymax)}, Point{0, 0}})
            p.edges.push_back({{}, to, false});
        rect->paths.push_back(std::move(p));
        rect->bounds = r;
        addShape(d, *made.emplace_back(std::move(rect)), Matrix{});
    } else if (const auto* sprite = as<SpriteCharacter>(c); sprite && !sprite->timeline.frames.empty()) {
        for (const DisplayCommand& cmd : sprite->timeline.frames[0].commands) {
            if (cmd.type != DisplayCommand::Type::Place || !cmd.place.characterId ||
                d.shapes.size() >= kMaxImageShapes)
                continue;
            if (const auto* s = movie.get<ShapeCharacter>(*cmd.place.characterId))
                addShape(d, s->shape, cmd.place.matrix().value_or(Matrix{}));
        }
    }
    return d;
}

} // namespace

std::vector<FieldImagePiece> fieldImagePieces(const Movie& movie, const TextImage& image, const LaidImage& at,
                                              double left, double top,
                                              std::vector<std::unique_ptr<ShapeData>>& made) {
    std::vector<FieldImagePiece> out;
    Drawn d = drawnOf(movie, exported(movie, image.src), made);
    if (!d.any || d.bounds.width() <= 0 || d.bounds.height() <= 0)
        return out;
    // The symbol's bounds fill the box the layout gave it; a box of no size takes the symbol's own.
    double sx = at.width > 0 ? at.width / d.bounds.width() : 1;
    double sy = at.height > 0 ? at.height / d.bounds.height() : 1;
    Matrix place = Matrix::translate(left + at.x, top + at.top) * Matrix::scale(sx, sy) *
                   Matrix::translate(-d.bounds.xmin, -d.bounds.ymin);
    for (const auto& [shape, m] : d.shapes) {
        const ShapeData* drawn = shape; // clang 14 cannot capture a structured binding
        bool own = std::any_of(made.begin(), made.end(), [&](const auto& k) { return k.get() == drawn; });
        out.push_back({shape, place * m, own});
    }
    return out;
}

FieldPicture fieldPicture(std::shared_ptr<const PixelBitmap> picture, const LaidImage& at, double left,
                          double top) {
    FieldPicture out;
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() < size_t(picture->width) * size_t(picture->height))
        return out;
    // The image shows the picture's own pixels, which it keeps alive while it lives.
    auto* keep = new std::shared_ptr<const PixelBitmap>(picture);
    out.image = std::make_shared<const QImage>(
        reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width, picture->height,
        qsizetype(picture->width) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* kept) { delete static_cast<std::shared_ptr<const PixelBitmap>*>(kept); }, keep);
    const double w = picture->width * 20.0, h = picture->height * 20.0;
    out.matrix = Matrix::translate(left + at.x, top + at.top) *
                 Matrix::scale(at.width > 0 ? at.width / w : 1, at.height > 0 ? at.height / h : 1);
    return out;
}

} // namespace spoolmar
