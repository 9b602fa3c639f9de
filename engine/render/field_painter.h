// Draws a text field as its scripts styled it: its background and border, then its runs of text in
// their sizes, colours and styles, each paragraph aligned, through device fonts or the
// movie's embedded glyphs.
#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "engine/model/movie.h"
#include "engine/model/styled_text.h"
#include "engine/render/field_images.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/grid_fit.h"

namespace spoolmar {

// The device font's measures: the run's font (see device_fonts.h) in its size and style (fixed fractions of
// the size when no GUI application runs, as fonts need one).
class DeviceTextMetrics : public TextMetrics {
public:
    double advance(const TextFormat& format, char32_t c) override;
    double ascent(const TextFormat& format) override;
    double descent(const TextFormat& format) override;
    // The face's kerning pairs, as its font tables give them.
    double kerning(const TextFormat& format, char32_t left, char32_t right) override;

private:
    struct Face {
        std::unique_ptr<QFontMetricsF> metrics;
        std::array<double, 256> latin1; // advances of the first 256 characters, < 0 until measured
        std::unique_ptr<QRawFont> raw;  // made when kerning is first asked for
        std::unordered_map<uint64_t, double> kerning; // left << 32 | right -> twips
    };
    Face* faceFor(const TextFormat& format);
    std::map<std::tuple<std::string, int, bool, bool>, Face> faces_;
    Face* last_ = nullptr; // the face of the last ask, and its key
    std::tuple<std::string, int, bool, bool> lastKey_;
    ApproximateMetrics approximate_;
};

// The measures of the embedded fonts a field draws with (the fonts its runs name, else its own), as
// the painter lays it out; null when it draws with the device font.
std::unique_ptr<TextMetrics> embeddedFieldMetrics(const Movie& movie, const TextFieldLook& look);

// The QFont a run is drawn in at `pixelsPerPoint` output pixels per stage pixel.
QFont deviceFont(const TextFormat& format, double pixelsPerPoint);

class FieldPainter {
public:
    // The device text images of all fields together, in pixels (four bytes each): 64 MB.
    static constexpr long long kMaxKeptImagePixels = 16LL * 1024 * 1024;

    // Adds the field, placed with `matrix` (field twips -> stage twips); its embedded fonts (when it
    // draws with them) come from `movie`.
    void paint(FrameRenderer& r, const TextFieldLook& look, const Movie& movie, const Matrix& matrix,
               const ColorTransform& cx);
    // A new frame: the drawings of fields not painted in the last frame are let go.
    void startFrame();
    void clear();
    size_t keptFields() const { return fields_.size(); }
    long long keptImagePixels() const { return imagePixels_; } // of the device text images kept

private:
    // What a field's backdrop is drawn from.
    struct BackdropKey {
        Rect box;
        bool border = false, background = false;
        uint32_t borderColor = 0, backgroundColor = 0;
        uint32_t editedVersion = 0; // the look's version while it shows a caret, else 0
        bool operator==(const BackdropKey&) const = default;
    };
    struct Drawn {
        uint32_t version = 0;
        ShapeData backdrop; // background and border
        BackdropKey backdropKey;
        uint32_t backdropVersion = 0;
        ShapeData glyphs;       // embedded glyphs
        bool hasGlyphs = false; // drawn with embedded fonts
        const Movie* movie = nullptr;
        double scale = 0, asked = 0; // of the device text image: drawn at, and asked for
        std::shared_ptr<const QImage> image;
        unsigned long long painted = 0;      // the frame it was last painted in
        std::vector<FieldImagePiece> images; // what the text's <img> tags show
        std::vector<std::unique_ptr<ShapeData>> madeImages;
        std::vector<FieldPicture> pictures; // what the <img> tags naming image files show
        // Grid-fitted fields: where the glyphs stand, and the glyphs fitted to the grid last drawn on.
        std::vector<PlacedGlyph> placed;
        std::vector<PlacedRect> rects;
        ShapeData fitted;
        uint32_t fittedVersion = 0;
        std::array<double, 4> fittedFor{}; // the scales and pixel fractions it was fitted for
    };
    void build(Drawn& d, const TextFieldLook& look, const Movie& movie);
    void drawDevice(Drawn& d, const TextFieldLook& look, double scale);
    // The focused field's selection highlight and caret, under its text.
    void addEditing(ShapeData& out, const TextFieldLook& look, const Movie& movie);
    // The shapes the text's images draw, where the layout placed them.
    void placeImages(Drawn& d, const TextFieldLook& look, const Movie& movie);
    void dropImage(Drawn& d);
    // The font a run is drawn in at `scale`, and its face, kept by the run's font, pixel size and style.
    struct PieceFont {
        QFont font;
        QRawFont raw;
    };
    const PieceFont& pieceFont(const TextFormat& format, double scale);
    // Lets go of the images of fields not painted in this frame until `pixels` more fit the budget.
    void makeRoom(long long pixels);

    std::unordered_map<const TextFieldLook*, Drawn> fields_;
    unsigned long long frame_ = 1;
    long long imagePixels_ = 0;
    DeviceTextMetrics metrics_;
    std::map<std::tuple<std::string, long, bool, bool, bool>, PieceFont> pieceFonts_;
    // Versions of the shapes the painter makes (backdrops, fitted glyphs), all fields together: a
    // shape's edges are kept by its address and version.
    uint32_t nextVersion() { return ++version_ ? version_ : ++version_; }
    uint32_t version_ = 0;
};

} // namespace spoolmar
