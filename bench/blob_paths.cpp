#include "blob_paths.h"

#include <QColor>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>

#include <map>

namespace bench {

using namespace spoolmar;

std::vector<BlobPath> blobPaths(const Movie& movie, int frame) {
    // What stands at each depth after the frame's commands: its character and its matrix.
    std::map<uint16_t, std::pair<uint16_t, Matrix>> placed;
    for (int f = 0; f <= frame && f < static_cast<int>(movie.root.frames.size()); ++f)
        for (const DisplayCommand& cmd : movie.root.frames[static_cast<size_t>(f)].commands) {
            if (cmd.type == DisplayCommand::Type::Remove) {
                placed.erase(cmd.remove.depth);
                continue;
            }
            auto& [id, matrix] = placed[cmd.place.depth];
            if (cmd.place.characterId)
                id = *cmd.place.characterId;
            if (std::optional<Matrix> m = cmd.place.matrix())
                matrix = *m;
        }
    auto qcolor = [](RGBA c) { return QColor(c.r, c.g, c.b, c.a); };
    std::vector<BlobPath> items;
    for (const auto& [depth, at] : placed) {
        const auto* shape = movie.get<ShapeCharacter>(at.first);
        if (!shape || shape->shape.fills.empty())
            continue;
        const Matrix m = Matrix::scale(1 / 20.0, 1 / 20.0) * at.second;
        const QTransform t(m.a, m.b, m.c, m.d, m.tx, m.ty);
        BlobPath item;
        for (const Path& p : shape->shape.paths) {
            item.path.moveTo(p.start.x, p.start.y);
            for (const Edge& e : p.edges)
                e.curve() ? item.path.quadTo(e.control.x, e.control.y, e.to.x, e.to.y)
                          : item.path.lineTo(e.to.x, e.to.y);
        }
        item.path = t.map(item.path);
        const FillStyle& f = shape->shape.fills.front();
        if (f.type == FillType::Solid) {
            item.brush = QBrush(qcolor(f.color));
        } else {
            QGradientStops stops;
            for (const GradientRecord& r : f.gradient.records)
                stops.push_back({r.ratio / 255.0, qcolor(r.color)});
            QGradient g = f.type == FillType::LinearGradient ? QGradient(QLinearGradient(-16384, 0, 16384, 0))
                                                             : QGradient(QRadialGradient(0, 0, 16384));
            g.setStops(stops);
            item.brush = QBrush(g);
            const Matrix& fm = f.matrix;
            item.brush.setTransform(QTransform(fm.a, fm.b, fm.c, fm.d, fm.tx, fm.ty) * t);
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace bench
