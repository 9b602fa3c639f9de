// Draws a text field as its scripts styled it: its background and border, then its runs of text in
// their sizes, colours and styles, each paragraph aligned, through the device font (DejaVu) or the
// movie's embedded glyphs.
#pragma once

#include <QFontMetricsF>
#include <QImage>

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/model/movie.h"
#include "engine/model/styled_text.h"
#include "engine/render/frame_renderer.h"

namespace spoolmar {

// The device font's measures: DejaVu Sans in the run's size and style (fixed fractions of the size
// when no GUI application runs, as fonts need one).
class DeviceTextMetrics : public TextMetrics {
public:
    double advance(const TextFormat& format, char32_t c) override;
    double ascent(const TextFormat& format) override;
    double descent(const TextFormat& format) override;

private:
    struct Face {
        std::unique_ptr<QFontMetricsF> metrics;
        std::array<double, 256> latin1; // advances of the first 256 characters, < 0 until measured
    };
    Face* faceFor(const TextFormat& format);
    std::map<std::tuple<int, bool, bool>, Face> m_faces;
    ApproximateMetrics m_approximate;
};

// The measures of the embedded fonts a field draws with (the fonts its runs name, else its own), as
// the painter lays it out; null when it draws with the device font.
std::unique_ptr<TextMetrics> embeddedFieldMetrics(const Movie& movie, const TextFieldLook& look);

// The QFont a run is drawn in at `pixelsPerPoint` output pixels per stage pixel.
QFont deviceFont(const TextFormat& format, double pixelsPerPoint);

class FieldPainter {
public:
    // Adds the field, placed with `matrix` (field twips -> stage twips); its embedded fonts (when it
    // draws with them) come from `movie`.
    void paint(FrameRenderer& r, const TextFieldLook& look, const Movie& movie, const Matrix& matrix,
               const ColorTransform& cx);
    void clear() { m_fields.clear(); }

private:
    struct Drawn {
        uint32_t version = 0;
        ShapeData backdrop;     // background and border
        ShapeData glyphs;       // embedded glyphs
        bool hasGlyphs = false; // drawn with embedded fonts
        const Movie* movie = nullptr;
        double scale = 0, asked = 0; // of the device text image: drawn at, and asked for
        std::shared_ptr<const QImage> image;
    };
    void build(Drawn& d, const TextFieldLook& look, const Movie& movie);
    void drawDevice(Drawn& d, const TextFieldLook& look, double scale);

    std::unordered_map<const TextFieldLook*, Drawn> m_fields;
    DeviceTextMetrics m_metrics;
};

} // namespace spoolmar
