#include "static_text_painter.h"

#include <cmath>

#include "engine/io/read_limits.h"
#include "engine/render/coverage_curve.h"
#include "engine/render/glyph_shapes.h"

namespace spoolmar {

namespace {

// Static texts whose fitted glyphs are kept; past it they start over.
constexpr size_t kMaxFittedTexts = 1024;

} // namespace

StaticTextPainter::Fitted& StaticTextPainter::placedOf(const TextCharacter& text, const Movie& fonts) {
    auto it = fitted_.find(&text);
    if (it != fitted_.end())
        return it->second;
    if (fitted_.size() >= kMaxFittedTexts)
        fitted_.clear();
    Fitted& f = fitted_[&text];
    // The pen walks the records as ScenePainter::textShape() lays them out.
    double penX = 0, penY = 0;
    size_t glyphs = 0;
    ShapeData fills; // the fills in the order textShape() adds them
    for (const TextRecord& rec : text.records) {
        if (rec.x)
            penX = *rec.x;
        if (rec.y)
            penY = *rec.y;
        const FontCharacter* font = fonts.get<FontCharacter>(rec.fontId);
        const double scale = font && font->emSquare > 0 ? rec.height / font->emSquare : 0;
        const uint32_t fill = solidFillFor(fills, rec.color);
        for (const GlyphEntry& g : rec.glyphs) {
            if (++glyphs > limits::kMaxGlyphsPerText)
                break;
            if (font && g.index < font->glyphs.size()) {
                const GlyphAlignZone* zone =
                    g.index < font->alignZones.size() ? &font->alignZones[g.index] : nullptr;
                f.placed.push_back(
                    {&font->glyphs[g.index], zone, scale, penX, penY, fill, font->emSquare / 1024});
            }
            penX += g.advance;
        }
    }
    return f;
}

void StaticTextPainter::paint(FrameRenderer& r, const TextCharacter& text, const ShapeData& shape,
                              const Movie& fonts, const Matrix& matrix, const ColorTransform& cx) {
    const Matrix place = matrix * text.matrix;
    const TextRenderSettings* settings = text.renderSettings ? &*text.renderSettings : nullptr;
    if (settings && settings->advanced)
        r.setCoverageCurve(coverageCurveFor(settings->thickness, settings->sharpness));
    const Matrix toPixels = r.stageToPixels() * place;
    if (settings && settings->gridFit && gridFits(toPixels)) {
        Fitted& f = placedOf(text, fonts);
        // Fitted again when the scale or the fraction of a pixel the text stands at changes.
        std::array<double, 4> key{toPixels.a, toPixels.d, toPixels.tx - std::floor(toPixels.tx),
                                  toPixels.ty - std::floor(toPixels.ty)};
        if (key != f.fittedFor || !f.version) {
            f.shape = fitToGrid(f.placed, {}, shape.fills, toPixels, settings->gridFit);
            f.shape.bounds = shape.bounds;
            f.fittedFor = key;
            f.version = ++version_ ? version_ : ++version_;
        }
        r.addDrawnShape(f.shape, f.version, place * glyphUnitsToTwips(), cx);
    } else {
        r.addShape(shape, place * glyphUnitsToTwips(), cx);
    }
    r.setCoverageCurve(nullptr);
}

} // namespace spoolmar
