#include "field_painter.h"

#include "engine/model/text_positions.h"
#include "engine/render/coverage_curve.h"
#include "engine/render/glyph_shapes.h"
#include "engine/render/outline_fonts.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace spoolmar {

namespace {

// A field's device text is drawn again when its scale changes by more than this factor.
constexpr double kRescale = 1.05;
constexpr int kMaxFieldImagePixels = 4096;
// Fields whose drawings are kept; past it they start over.
constexpr size_t kMaxKeptFields = 1024;

bool fontsAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

RGBA rgba(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
}

void addRect(ShapeData& out, double x0, double y0, double x1, double y1, uint32_t fill) {
    if (x1 <= x0 || y1 <= y0)
        return;
    Path p;
    p.fill0 = fill;
    p.start = Point{x0, y0};
    for (Point to : {Point{x1, y0}, Point{x1, y1}, Point{x0, y1}, Point{x0, y0}})
        p.edges.push_back({{}, to, false});
    out.paths.push_back(std::move(p));
}

// An embedded font's measures.
class EmbeddedMetrics : public TextMetrics {
public:
    explicit EmbeddedMetrics(const FontCharacter& font) : font_(font) {
        for (size_t i = 0; i < font.codes.size() && i < font.glyphs.size(); ++i)
            glyphOf_.emplace(font.codes[i], i);
        for (const KerningPair& k : font.kerning)
            kerning_.emplace(uint32_t(k.left) << 16 | k.right, k.adjustment);
    }
    double kerning(const TextFormat& f, char32_t left, char32_t right) override {
        if (kerning_.empty() || left > 0xFFFF || right > 0xFFFF)
            return 0;
        auto it = kerning_.find(uint32_t(left) << 16 | right);
        return it == kerning_.end() ? 0 : it->second * scaleOf(f);
    }
    double scaleOf(const TextFormat& f) const { return f.size.value_or(12) * 20 / font_.emSquare; }
    const ShapeData* glyph(char32_t c) const {
        auto it = glyphOf_.find(c);
        return it == glyphOf_.end() ? nullptr : &font_.glyphs[it->second];
    }
    double zoneScale() const { return font_.emSquare / 1024; }
    const GlyphAlignZone* zoneOf(char32_t c) const {
        auto it = glyphOf_.find(c);
        return it == glyphOf_.end() || it->second >= font_.alignZones.size() ? nullptr
                                                                             : &font_.alignZones[it->second];
    }
    double advance(const TextFormat& f, char32_t c) override {
        auto it = glyphOf_.find(c);
        double size = f.size.value_or(12) * 20;
        if (it == glyphOf_.end())
            return size * 0.5;
        if (font_.hasLayout && it->second < font_.advances.size())
            return font_.advances[it->second] * scaleOf(f);
        if (it->second < font_.bounds.size())
            return font_.bounds[it->second].xmax * scaleOf(f);
        return size * 0.6;
    }
    double ascent(const TextFormat& f) override {
        return font_.hasLayout ? font_.ascent * scaleOf(f) : f.size.value_or(12) * 20 * 0.8;
    }
    double descent(const TextFormat& f) override {
        return font_.hasLayout ? font_.descent * scaleOf(f) : f.size.value_or(12) * 20 * 0.2;
    }

private:
    const FontCharacter& font_;
    std::unordered_map<uint32_t, size_t> glyphOf_;
    std::unordered_map<uint32_t, int16_t> kerning_; // left << 16 | right -> em-square units
};

// How far the field's text is scrolled (twips across and down).
std::pair<double, double> scrollOffset(const TextFieldLook& look, const TextLayout& laid) {
    double dy = look.scrollLine < laid.lines.size() ? laid.lines[look.scrollLine].top : 0;
    return {look.scrollX, dy};
}

bool drawable(const FontCharacter* font) {
    return font && !font->glyphs.empty() && font->emSquare > 0;
}

// The embedded fonts of a field's runs: the font each run names (by its name or the name it is
// exported under), else the field's own.
class EmbeddedFonts : public TextMetrics {
public:
    // Font names looked up in the movie, at most; runs naming others take the field's own font.
    static constexpr size_t kMaxNames = 16;

    EmbeddedFonts(const Movie& movie, const FontCharacter* own, const StyledText& text) {
        std::unordered_map<const FontCharacter*, EmbeddedMetrics*> made;
        own = usable(own);
        for (const TextRun& run : text.runs()) {
            const std::string name = keyOf(run.format);
            if (byName_.count(name))
                continue;
            const FontCharacter* font = byName_.size() < kMaxNames ? find(movie, run.format.font.value_or(""),
                                                                          run.format.bold.value_or(false),
                                                                          run.format.italic.value_or(false))
                                                                   : nullptr;
            if (!drawable(font))
                font = drawable(own) ? own : nullptr;
            EmbeddedMetrics* metrics = nullptr;
            if (font) {
                auto& slot = made[font];
                if (!slot)
                    slot = metrics_.emplace_back(std::make_unique<EmbeddedMetrics>(*font)).get();
                metrics = slot;
            }
            byName_.emplace(name, metrics);
        }
    }
    bool any() const { return !metrics_.empty(); }
    EmbeddedMetrics* of(const TextFormat& f) const {
        auto it = byName_.find(keyOf(f));
        return it == byName_.end() ? nullptr : it->second;
    }
    double advance(const TextFormat& f, char32_t c) override {
        EmbeddedMetrics* e = of(f);
        return e ? e->advance(f, c) : none_.advance(f, c);
    }
    double ascent(const TextFormat& f) override {
        EmbeddedMetrics* e = of(f);
        return e ? e->ascent(f) : none_.ascent(f);
    }
    double descent(const TextFormat& f) override {
        EmbeddedMetrics* e = of(f);
        return e ? e->descent(f) : none_.descent(f);
    }
    double kerning(const TextFormat& f, char32_t left, char32_t right) override {
        EmbeddedMetrics* e = of(f);
        return e ? e->kerning(f, left, right) : 0;
    }

private:
    // The font itself, or a DefineFont4's outlines (kept while this lives).
    const FontCharacter* usable(const FontCharacter* f) {
        if (!f || f->fontVersion != 4)
            return f;
        return outlines_.emplace_back(outlinesOf(*f)).get();
    }
    // A run's font: its name, bold and italic (a movie may embed a face of each).
    static std::string keyOf(const TextFormat& f) {
        return f.font.value_or("") + (f.bold.value_or(false) ? "\x01b" : "\x01") +
               (f.italic.value_or(false) ? "i" : "");
    }
    // The font named so: the one of the same bold and italic where the movie has several.
    const FontCharacter* find(const Movie& movie, const std::string& name, bool bold, bool italic) {
        if (name.empty())
            return nullptr;
        for (const ExportedAsset& e : movie.exports)
            if (e.name == name)
                if (const FontCharacter* f = usable(movie.get<FontCharacter>(e.id)); drawable(f))
                    return f;
        const FontCharacter* named = nullptr;
        for (const auto& [id, c] : movie.characters()) {
            const auto* f = as<FontCharacter>(c.get());
            if (!f || f->name != name || (named && (f->bold != bold || f->italic != italic)))
                continue;
            if (const FontCharacter* u = usable(f); drawable(u)) {
                if (f->bold == bold && f->italic == italic)
                    return u;
                named = u;
            }
        }
        return named;
    }
    std::vector<std::shared_ptr<const FontCharacter>> outlines_;
    std::vector<std::unique_ptr<EmbeddedMetrics>> metrics_;
    std::unordered_map<std::string, EmbeddedMetrics*> byName_;
    ApproximateMetrics none_;
};

} // namespace

std::unique_ptr<TextMetrics> embeddedFieldMetrics(const Movie& movie, const TextFieldLook& look) {
    if (!look.embedFonts)
        return nullptr;
    const FontCharacter* own = look.fontId ? movie.get<FontCharacter>(look.fontId) : nullptr;
    auto fonts = std::make_unique<EmbeddedFonts>(movie, own, look.text);
    if (!fonts->any())
        return nullptr;
    return fonts;
}

// ---------------------------------------------------------------- FieldPainter

void FieldPainter::build(Drawn& d, const TextFieldLook& look, const Movie& movie) {
    d.version = look.version;
    d.glyphs = ShapeData();
    d.hasGlyphs = false;
    dropImage(d);
    d.scale = d.asked = 0;
    d.images.clear();
    d.madeImages.clear();
    d.pictures.clear();
    d.placed.clear();
    d.rects.clear();
    d.fittedFor = {};
    const Rect& b = look.box;
    // The backdrop is built again only when it changed: a field whose text changes every frame keeps
    // its border's edges. The caret and selection stand where the text does.
    BackdropKey key{b,
                    look.border,
                    look.background,
                    look.borderColor,
                    look.backgroundColor,
                    look.caret >= 0 ? look.version : 0};
    if (key != d.backdropKey || !d.backdropVersion) {
        d.backdropKey = key;
        d.backdropVersion = nextVersion();
        d.backdrop = ShapeData();
        d.backdrop.bounds = b;
        constexpr double px = 20; // the border's lines are one pixel wide, inside the box
        double x0 = b.xmin, y0 = b.ymin, x1 = b.xmax, y1 = b.ymax;
        if (look.border) {
            uint32_t line = solidFillFor(d.backdrop, rgba(look.borderColor));
            addRect(d.backdrop, x0, y0, x1, std::min(y1, y0 + px), line);
            addRect(d.backdrop, x0, std::max(y0 + px, y1 - px), x1, y1, line);
            addRect(d.backdrop, x0, y0 + px, std::min(x1, x0 + px), y1 - px, line);
            addRect(d.backdrop, std::max(x0 + px, x1 - px), y0 + px, x1, y1 - px, line);
            x0 += px, y0 += px, x1 -= px, y1 -= px;
        }
        if (look.background)
            addRect(d.backdrop, x0, y0, x1, y1, solidFillFor(d.backdrop, rgba(look.backgroundColor)));
        if (look.caret >= 0)
            addEditing(d.backdrop, look, movie);
    }
    if (!look.text.images().empty())
        placeImages(d, look, movie);
    if (!look.embedFonts)
        return;
    const FontCharacter* own = look.fontId ? movie.get<FontCharacter>(look.fontId) : nullptr;
    EmbeddedFonts metrics(movie, own, look.text);
    if (!metrics.any())
        return; // no font to draw with: the device font draws it
    TextLayout laid = layoutText(look.text, layoutBoxOf(look), metrics);
    const auto& runs = look.text.runs();
    const auto [dx, dy] = scrollOffset(look, laid);
    const double left = b.xmin + kTextGutter - dx, top = b.ymin + kTextGutter - dy;
    const bool fits = look.gridFit != 0;
    size_t glyphs = 0;
    for (const LaidLine& line : laid.lines) {
        if (line.top < dy)
            continue; // scrolled out above
        if (top + line.top > b.ymax)
            break; // below the box
        if (line.bullet) {
            const TextFormat& f = runs[line.bulletRun].format;
            uint32_t fill = solidFillFor(d.glyphs, rgba(f.color.value_or(0)));
            EmbeddedMetrics* font = metrics.of(f);
            const double x = left + line.bulletX, y = top + line.baseline;
            if (const ShapeData* g = font ? font->glyph(kBulletChar) : nullptr) {
                addGlyph(d.glyphs, *g, font->scaleOf(f), x, y, fill);
            } else {
                // The font has no bullet: a dot a third of the size across, centred on the x height.
                const double size = f.size.value_or(12) * 20, k = kGlyphUnitsPerTwip, dot = size / 3;
                addRect(d.glyphs, x * k, (y - size * 0.45) * k, (x + dot) * k, (y - size * 0.45 + dot) * k,
                        fill);
            }
        }
        for (const LaidPiece& piece : line.pieces) {
            const TextFormat& f = runs[piece.run].format;
            uint32_t fill = solidFillFor(d.glyphs, rgba(f.color.value_or(0)));
            EmbeddedMetrics* font = metrics.of(f);
            double x = left + piece.x;
            for (size_t k = 0; k < piece.text.size(); ++k) {
                if (++glyphs > StyledText::kMaxChars)
                    break;
                if (const ShapeData* g = font ? font->glyph(piece.text[k]) : nullptr) {
                    addGlyph(d.glyphs, *g, font->scaleOf(f), x, top + line.baseline, fill);
                    if (fits)
                        d.placed.push_back({g, font->zoneOf(piece.text[k]), font->scaleOf(f), x,
                                            top + line.baseline, fill, font->zoneScale()});
                }
                x += k < piece.advances.size() ? piece.advances[k] : metrics.advance(f, piece.text[k]);
            }
            if (f.underline.value_or(false)) {
                const double k = kGlyphUnitsPerTwip;
                addRect(d.glyphs, (left + piece.x) * k, (top + line.baseline + 20) * k,
                        (left + piece.x + piece.width) * k, (top + line.baseline + 40) * k, fill);
                if (fits)
                    d.rects.push_back({left + piece.x, top + line.baseline + 20, left + piece.x + piece.width,
                                       top + line.baseline + 40, fill});
            }
        }
    }
    d.glyphs.bounds = b;
    d.hasGlyphs = true;
}

void FieldPainter::placeImages(Drawn& d, const TextFieldLook& look, const Movie& movie) {
    std::unique_ptr<TextMetrics> embedded = embeddedFieldMetrics(movie, look);
    TextMetrics& metrics = embedded ? *embedded : static_cast<TextMetrics&>(metrics_);
    TextLayout laid = layoutText(look.text, layoutBoxOf(look), metrics);
    const auto [dx, dy] = scrollOffset(look, laid);
    const double left = look.box.xmin + kTextGutter - dx, top = look.box.ymin + kTextGutter - dy;
    for (const LaidImage& at : laid.images) {
        if (at.image < look.imageFiles.size() && look.imageFiles[at.image]) {
            if (FieldPicture p = fieldPicture(look.imageFiles[at.image], at, left, top); p.image)
                d.pictures.push_back(std::move(p));
            continue;
        }
        for (const FieldImagePiece& piece :
             fieldImagePieces(movie, look.text.images()[at.image], at, left, top, d.madeImages))
            d.images.push_back(piece);
    }
}

void FieldPainter::addEditing(ShapeData& out, const TextFieldLook& look, const Movie& movie) {
    std::unique_ptr<TextMetrics> embedded = embeddedFieldMetrics(movie, look);
    TextMetrics& metrics = embedded ? *embedded : static_cast<TextMetrics&>(metrics_);
    TextLayout laid = layoutText(look.text, layoutBoxOf(look), metrics);
    TextPositions at(look.text, laid, metrics);
    const Rect& b = look.box;
    const auto [dx, dy] = scrollOffset(look, laid);
    const double left = b.xmin + kTextGutter - dx, top = b.ymin + kTextGutter - dy;
    auto clip = [&](double x0, double y0, double x1, double y1, uint32_t fill) {
        addRect(out, std::max(x0, double(b.xmin)), std::max(y0, double(b.ymin)), std::min(x1, double(b.xmax)),
                std::min(y1, double(b.ymax)), fill);
    };
    if (look.selectionEnd > look.selectionBegin) {
        uint32_t fill = solidFillFor(out, RGBA{0xB4, 0xD5, 0xFE, 255});
        const auto& starts = at.lineStarts();
        for (size_t line = 0; line < starts.size(); ++line) {
            size_t from = std::max(look.selectionBegin, starts[line]);
            size_t to = std::min(look.selectionEnd, at.lineEnd(line));
            if (from >= to)
                continue;
            CaretPlace p0 = at.placeOn(line, from), p1 = at.placeOn(line, to);
            clip(left + p0.x, top + p0.top, left + p1.x, top + p0.top + p0.height, fill);
        }
    }
    if (look.caretShown) {
        CaretPlace c = at.caretAt(static_cast<size_t>(look.caret));
        double height = c.height > 0 ? c.height : look.text.formatOf(0, 0).size.value_or(12) * 20;
        size_t caret = static_cast<size_t>(look.caret);
        uint32_t fill = solidFillFor(out, rgba(look.text.formatOf(caret, caret).color.value_or(0)));
        clip(left + c.x, top + c.top, left + c.x + 20, top + c.top + height, fill);
    }
}

void FieldPainter::drawDevice(Drawn& d, const TextFieldLook& look, double scale) {
    d.asked = scale;
    dropImage(d);
    scale =
        std::min(scale, kMaxFieldImagePixels / double(std::max(look.box.width(), look.box.height())) * 20);
    TextLayout laid = layoutText(look.text, layoutBoxOf(look), metrics_);
    const auto& runs = look.text.runs();
    const auto [dx, dy] = scrollOffset(look, laid);
    // The image covers the box only as far right and down as the text reaches (with room for glyphs
    // standing past their advances and below their descent): most fields' text fills a part of them.
    double right = 0, bottom = 0, largest = 0;
    for (const LaidLine& line : laid.lines) {
        if (line.top < dy)
            continue;
        if (line.top - dy > look.box.height())
            break;
        for (const LaidPiece& piece : line.pieces)
            right = std::max(right, piece.x + piece.width);
        right = std::max(right, line.bullet ? line.bulletX + 400 : 0.0);
        bottom = line.top + line.height - dy;
    }
    for (const TextRun& run : runs)
        largest = std::max(largest, run.format.size.value_or(12) * 20);
    const double overhang = largest * 0.5;
    const double wTwips = std::min<double>(look.box.width(), kTextGutter + right - dx + overhang);
    const double hTwips = std::min<double>(look.box.height(), kTextGutter + bottom + overhang);
    if (wTwips <= 0 || hTwips <= 0)
        return;
    auto sizeAt = [&](double at) {
        return std::pair{std::max(1, static_cast<int>(std::ceil(wTwips / 20 * at))),
                         std::max(1, static_cast<int>(std::ceil(hTwips / 20 * at)))};
    };
    auto [w, h] = sizeAt(scale);
    long long pixels = static_cast<long long>(w) * h;
    makeRoom(pixels);
    if (long long room = kMaxKeptImagePixels - imagePixels_; pixels > room) {
        // Over the budget even so: this field's text is drawn smaller (coarser), or not at all.
        scale *= std::sqrt(static_cast<double>(room) / static_cast<double>(pixels)) * 0.99;
        std::tie(w, h) = sizeAt(scale);
        pixels = static_cast<long long>(w) * h;
        if (scale <= 0 || pixels > room)
            return;
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double k = scale / 20; // image pixels per twip
    for (const LaidLine& line : laid.lines) {
        if (line.top < dy)
            continue; // scrolled out above
        if ((line.top - dy) * k > h)
            break;
        if (line.bullet) {
            const TextFormat& f = runs[line.bulletRun].format;
            uint32_t rgb = f.color.value_or(0);
            p.setFont(deviceFont(f, scale));
            p.setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            const char32_t bullet = kBulletChar;
            p.drawText(QPointF((kTextGutter + line.bulletX - dx) * k, (kTextGutter + line.baseline - dy) * k),
                       QString::fromUcs4(&bullet, 1));
        }
        for (const LaidPiece& piece : line.pieces) {
            const TextFormat& f = runs[piece.run].format;
            uint32_t rgb = f.color.value_or(0);
            const PieceFont& drawn = pieceFont(f, scale);
            const QFont& font = drawn.font;
            p.setFont(font);
            p.setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            // Each character where the layout put it: the font's hinted advances at this size differ
            // from the measures the layout (and autoSize) used. The glyphs the face has go in one run;
            // characters it lacks are drawn one by one, through Qt's fallback to other families.
            const QRawFont& raw = drawn.raw;
            double x = kTextGutter + piece.x - dx;
            const double baseline = (kTextGutter + line.baseline - dy) * k;
            QList<quint32> indexes;
            QList<QPointF> positions;
            for (size_t at = 0; at < piece.text.size(); ++at) {
                const char32_t c = piece.text[at];
                const double advance =
                    at < piece.advances.size() ? piece.advances[at] : metrics_.advance(f, c);
                if (c == U' ' || c == U'\t' || c == kImageChar) {
                    x += advance;
                    continue;
                }
                quint32 glyph = 0;
                int count = 1;
                QString one = QString::fromUcs4(&c, 1);
                if (raw.isValid() && raw.glyphIndexesForChars(one.constData(), one.size(), &glyph, &count) &&
                    count == 1 && glyph != 0) {
                    indexes.push_back(glyph);
                    positions.push_back(QPointF(x * k, baseline));
                } else {
                    p.drawText(QPointF(x * k, baseline), one);
                }
                x += advance;
            }
            if (!indexes.isEmpty()) {
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes(indexes);
                run.setPositions(positions);
                run.setUnderline(font.underline());
                p.drawGlyphRun(QPointF(0, 0), run);
            }
        }
    }
    p.end();
    d.scale = scale;
    d.image = std::make_shared<const QImage>(std::move(image));
    imagePixels_ += pixels;
}

const FieldPainter::PieceFont& FieldPainter::pieceFont(const TextFormat& f, double scale) {
    auto key = std::make_tuple(f.font.value_or(""), std::lround(f.size.value_or(12) * scale),
                               f.bold.value_or(false), f.italic.value_or(false), f.underline.value_or(false));
    auto it = pieceFonts_.find(key);
    if (it != pieceFonts_.end())
        return it->second;
    if (pieceFonts_.size() >= 64)
        pieceFonts_.clear();
    PieceFont made;
    made.font = deviceFont(f, scale);
    made.raw = QRawFont::fromFont(made.font);
    return pieceFonts_.emplace(key, std::move(made)).first->second;
}

void FieldPainter::dropImage(Drawn& d) {
    if (d.image)
        imagePixels_ -= static_cast<long long>(d.image->width()) * d.image->height();
    d.image.reset();
}

void FieldPainter::makeRoom(long long pixels) {
    for (auto& [look, d] : fields_) {
        if (imagePixels_ + pixels <= kMaxKeptImagePixels)
            return;
        if (d.painted != frame_)
            dropImage(d);
    }
}

void FieldPainter::startFrame() {
    ++frame_;
    for (auto it = fields_.begin(); it != fields_.end();) {
        if (it->second.painted + 1 >= frame_) {
            ++it;
            continue;
        }
        dropImage(it->second);
        it = fields_.erase(it);
    }
}

void FieldPainter::clear() {
    fields_.clear();
    imagePixels_ = 0;
}

void FieldPainter::paint(FrameRenderer& r, const TextFieldLook& look, const Movie& movie,
                         const Matrix& matrix, const ColorTransform& cx) {
    if (look.box.width() <= 0 || look.box.height() <= 0)
        return;
    auto it = fields_.find(&look);
    if (it == fields_.end()) {
        if (fields_.size() >= kMaxKeptFields)
            clear();
        it = fields_.emplace(&look, Drawn()).first;
    }
    Drawn& d = it->second;
    d.painted = frame_;
    if (d.version != look.version || d.backdrop.bounds != look.box || d.movie != &movie) {
        d.movie = &movie;
        build(d, look, movie);
    }
    if (!d.backdrop.paths.empty())
        r.addDrawnShape(d.backdrop, d.backdropVersion, matrix, cx);
    for (const FieldImagePiece& piece : d.images) {
        if (piece.made)
            r.addDrawnShape(*piece.shape, look.version, matrix * piece.matrix, cx);
        else
            r.addShape(*piece.shape, matrix * piece.matrix, cx);
    }
    for (const FieldPicture& picture : d.pictures)
        r.addImage(picture.image, matrix * picture.matrix, cx, true);
    if (d.hasGlyphs) {
        // The edges of text anti-aliased for readability, thickened or sharpened as it asks.
        struct Curve {
            FrameRenderer& r;
            ~Curve() { r.setCoverageCurve(nullptr); }
        } curve{r};
        if (look.advancedAntiAlias)
            r.setCoverageCurve(coverageCurveFor(look.thickness, look.sharpness));
        const Matrix toPixels = r.stageToPixels() * matrix;
        if (look.gridFit && gridFits(toPixels)) {
            // Fitted again when the scale or the fraction of a pixel the field stands at changes.
            std::array<double, 4> key{toPixels.a, toPixels.d, toPixels.tx - std::floor(toPixels.tx),
                                      toPixels.ty - std::floor(toPixels.ty)};
            if (key != d.fittedFor || !d.fittedVersion) {
                d.fitted = fitToGrid(d.placed, d.rects, d.glyphs.fills, toPixels, look.gridFit);
                d.fitted.bounds = look.box;
                d.fittedFor = key;
                d.fittedVersion = nextVersion();
            }
            r.addDrawnShape(d.fitted, d.fittedVersion, matrix * glyphUnitsToTwips(), cx);
            return;
        }
        r.addDrawnShape(d.glyphs, look.version, matrix * glyphUnitsToTwips(), cx);
        return;
    }
    if (look.text.empty() || !fontsAvailable() || (look.embedFonts && look.embeddedOnly))
        return;
    const Matrix toPixels = r.stageToPixels() * matrix;
    double scale = std::sqrt(std::abs(toPixels.determinant())) * 20; // output pixels per stage pixel
    if (!std::isfinite(scale) || scale <= 0)
        return;
    if (d.asked == 0 || scale / d.asked > kRescale || d.asked / scale > kRescale)
        drawDevice(d, look, scale);
    if (!d.image)
        return; // no room for its text
    const double s = 1.0 / d.scale;
    const Matrix place = matrix * Matrix::translate(look.box.xmin, look.box.ymin) * Matrix::scale(s, s);
    // Drawn pixel for pixel (a field at whole pixels and the scale it was drawn at), sampling the
    // nearest pixel gives the same picture as smoothing, for less.
    const Matrix out = r.stageToPixels() * place * Matrix::scale(20, 20); // image pixels -> output pixels
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const bool pixelForPixel = std::abs(out.a - 1) < 1e-6 && std::abs(out.d - 1) < 1e-6 &&
                               std::abs(out.b) < 1e-9 && std::abs(out.c) < 1e-9 && whole(out.tx) &&
                               whole(out.ty);
    r.addImage(d.image, place, cx, !pixelForPixel);
}

} // namespace spoolmar
