#include "outline_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace spoolmar {

namespace {

// Fonts whose outlines are kept; past it the cache starts over.
constexpr size_t kMaxKeptFonts = 16;
// Glyphs read of one font, at most (a font's characters beyond the Basic Multilingual Plane are left
// out: a FontCharacter's codes are 16 bits).
constexpr size_t kMaxFontGlyphs = 65536;
// Edges of all a font's glyphs together (16 bytes each: 64 MB); glyphs past it are left out.
constexpr size_t kMaxFontEdges = 4'000'000;
// The kern table is asked for every pair of the font's glyphs: up to 512 glyphs (262,144 asks, a few
// milliseconds once per font); the pairs of larger fonts are not read.
constexpr size_t kMaxKernedGlyphs = 512;

// Builds a glyph's paths from FreeType's outline (y up, font units), y turned down and scaled.
struct OutlineBuilder {
    ShapeData shape;
    double scale = 1;
    bool fillRight = true; // outer contours clockwise on screen: their inside on the right
    Path path;
    bool open = false;

    Point at(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
    void close() {
        if (!open)
            return;
        if (!path.edges.empty()) {
            if (path.edges.endPoint() != path.start)
                path.edges.push_back({{}, path.start, false});
            path.edges.shrink_to_fit();
            shape.paths.push_back(std::move(path));
        }
        path = Path();
        open = false;
    }
    Point last() const { return path.edges.empty() ? Point(path.start) : Point(path.edges.endPoint()); }

    static int moveTo(const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->close();
        b->path.fill0 = b->fillRight ? 0 : 1;
        b->path.fill1 = b->fillRight ? 1 : 0;
        b->path.start = b->at(to);
        b->open = true;
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->path.edges.push_back({{}, b->at(to), false});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->path.edges.push_back({b->at(control), b->at(to), true});
        return 0;
    }
    // A cubic as two quadratics: split at its middle, each half's control where the half's tangents
    // meet on average.
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        Point p0 = b->last(), p1 = b->at(c1), p2 = b->at(c2), p3 = b->at(to);
        auto mid = [](Point a, Point c) { return Point{(a.x + c.x) / 2, (a.y + c.y) / 2}; };
        Point a = mid(p0, p1), m = mid(p1, p2), c = mid(p2, p3), ab = mid(a, m), bc = mid(m, c),
              half = mid(ab, bc);
        auto quad = [&](Point q0, Point q1, Point q2, Point q3) {
            Point control{(3 * (q1.x + q2.x) - q0.x - q3.x) / 4, (3 * (q1.y + q2.y) - q0.y - q3.y) / 4};
            b->path.edges.push_back({control, q3, true});
        };
        quad(p0, a, ab, half);
        quad(half, bc, c, p3);
        return 0;
    }
};

std::shared_ptr<FontCharacter> convert(const FontCharacter& source) {
    auto out = std::make_shared<FontCharacter>();
    out->id = source.id;
    out->tagCode = source.tagCode;
    out->fontVersion = 4;
    out->name = source.name;
    out->bold = source.bold;
    out->italic = source.italic;
    out->wideCodes = true;
    if (source.fontData.empty())
        return out;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return out;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, source.fontData.data(), static_cast<FT_Long>(source.fontData.size()), 0,
                           &face) ||
        face->units_per_EM == 0) {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        return out;
    }
    // Glyph coordinates are whole units of an em square near 16,384, so advances of up to two ems fit
    // the layout's 16 bits.
    const double scale = std::max(1, 16384 / int(face->units_per_EM));
    out->emSquare = face->units_per_EM * scale;
    out->hasLayout = true;
    auto clamp16 = [](double v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); };
    out->ascent = clamp16(face->ascender * scale);
    out->descent = clamp16(-face->descender * scale);
    out->leading = clamp16((face->height - face->ascender + face->descender) * scale);
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineBuilder::moveTo;
    funcs.line_to = &OutlineBuilder::lineTo;
    funcs.conic_to = &OutlineBuilder::conicTo;
    funcs.cubic_to = &OutlineBuilder::cubicTo;
    FT_UInt index = 0;
    size_t edges = 0;
    std::vector<FT_UInt> indices; // FreeType's index of each glyph kept
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && out->glyphs.size() < kMaxFontGlyphs;
         code = FT_Get_Next_Char(face, code, &index)) {
        if (code > 0xFFFF)
            break; // codes come in order: the rest are beyond 16 bits
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        // A cubic segment becomes two edges: a glyph's points bound its edges at twice their number.
        edges += 2 * size_t(std::max<short>(face->glyph->outline.n_points, 0)) +
                 size_t(std::max<short>(face->glyph->outline.n_contours, 0));
        if (edges > kMaxFontEdges)
            break;
        OutlineBuilder b;
        b.scale = scale;
        b.fillRight = FT_Outline_Get_Orientation(&face->glyph->outline) != FT_ORIENTATION_POSTSCRIPT;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &b))
            continue;
        b.close();
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        b.shape.bounds = {int32_t(box.xMin * scale), int32_t(box.xMax * scale), int32_t(-box.yMax * scale),
                          int32_t(-box.yMin * scale)};
        out->glyphs.push_back(std::move(b.shape));
        out->codes.push_back(uint16_t(code));
        out->advances.push_back(clamp16(face->glyph->metrics.horiAdvance * scale));
        out->bounds.push_back(out->glyphs.back().bounds);
        indices.push_back(index);
    }
    // The font's kerning pairs (its kern table), for text that asks for kerning.
    if (FT_HAS_KERNING(face) && indices.size() <= kMaxKernedGlyphs)
        for (size_t l = 0; l < indices.size(); ++l)
            for (size_t r = 0; r < indices.size(); ++r) {
                FT_Vector k{};
                if (!FT_Get_Kerning(face, indices[l], indices[r], FT_KERNING_UNSCALED, &k) && k.x != 0)
                    out->kerning.push_back({out->codes[l], out->codes[r], clamp16(double(k.x) * scale)});
            }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

} // namespace

std::shared_ptr<const FontCharacter> outlinesOf(const FontCharacter& font4) {
    struct Kept {
        size_t size;
        std::string name;
        std::shared_ptr<const FontCharacter> outlines;
    };
    static std::mutex lock;
    static std::map<const FontCharacter*, Kept> kept;
    std::lock_guard<std::mutex> hold(lock);
    auto it = kept.find(&font4);
    if (it != kept.end() && it->second.size == font4.fontData.size() && it->second.name == font4.name)
        return it->second.outlines;
    if (kept.size() >= kMaxKeptFonts)
        kept.clear();
    std::shared_ptr<const FontCharacter> made = convert(font4);
    kept[&font4] = {font4.fontData.size(), font4.name, made};
    return made;
}

} // namespace spoolmar
