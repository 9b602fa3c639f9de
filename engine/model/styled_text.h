// Text with formats: what a text field shows once scripts style it (TextFormat, htmlText), as runs of
// characters sharing one format, and its layout into lines through a font's measures.
//
//   StyledText t;
//   t.setPlain("Hello world", base);          // one run
//   t.setFormat(0, 5, bold);                  // "Hello" bold: two runs
//   TextLayout l = layoutText(t, {4000, false, false}, metrics);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/graphics_types.h"
#include "engine/model/pixel_bitmap.h"

namespace spoolmar {

enum class TextAlign : uint8_t { Left, Right, Center, Justify };

// Font sizes a field draws (pixels); sizes outside are held to them.
inline constexpr double kMinFontSize = 1, kMaxFontSize = 128;
double clampFontSize(double size); // held to the range; 12 when not finite
// Tab stops one format holds.
inline constexpr size_t kMaxTabStops = 64;

// One character format. Unset members are "not given" in a format a script makes, and "not the same
// over the whole range" in a format read back from a range.
struct TextFormat {
    std::optional<std::string> font;
    std::optional<double> size;    // pixels
    std::optional<uint32_t> color; // 0xRRGGBB
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> url, target;
    std::optional<TextAlign> align;                                 // the paragraph's
    std::optional<double> leftMargin, rightMargin, indent, leading; // pixels
    std::optional<double> blockIndent, letterSpacing;               // pixels
    std::optional<bool> kerning, bullet; // pairs of the font's kerning table applied; a bulleted paragraph
    std::optional<std::vector<double>> tabStops; // pixels from the paragraph's left margin

    // The members `other` gives replace these.
    void apply(const TextFormat& other);
    // Keeps only the members equal in both.
    void intersect(const TextFormat& other);
    bool operator==(const TextFormat&) const = default;
    // A field's format when nothing is given: 12-pixel black Times New Roman, left aligned, no margins,
    // no kerning, no bullet, the default tab stops.
    static TextFormat defaults();
};

struct TextRun {
    std::u32string text;
    TextFormat format; // every member set
    bool operator==(const TextRun&) const = default;
};

// An image an <img> tag put in the text: it stands where the text holds kImageChar (the n-th of them
// is the n-th image), drawn from the movie's symbol exported as `src` or a local image file. An image
// whose tag names its align stands at the left or right margin from the top of its line, and the lines
// beside it wrap around it until they are below it; others stand in the line, on its baseline.
struct TextImage {
    std::string src, id;
    double width = 0, height = 0;  // pixels; 0 when the tag gives none
    double hspace = 8, vspace = 8; // pixels kept clear beside and above (and, floating, below) it
    bool floats = false;           // align="left" or "right"
    bool alignRight = false;
    bool operator==(const TextImage&) const = default;
};
inline constexpr char32_t kImageChar = 0xFFFC;

class StyleSheet;

class StyledText {
public:
    // Runs one text holds; formats asked for beyond this join the run before.
    static constexpr size_t kMaxRuns = 1024;
    static constexpr size_t kMaxChars = 65536;

    // Paragraphs are separated by '\r' (a '\n' or "\r\n" is taken as one).
    void setPlain(std::string_view utf8, const TextFormat& format);
    // Understands <b> <i> <u> <font face size color letterSpacing kerning> <p align class> <br> <li>
    // <textformat leftmargin rightmargin indent blockindent leading tabstops> <span class> <a href target>
    // <img src width height hspace vspace align id> and the common entities; other tags are dropped
    // unless `sheet` styles them. `base` formats what no tag changes.
    void setHtml(std::string_view html, const TextFormat& base, const StyleSheet* sheet = nullptr);
    std::string plain() const; // UTF-8, paragraphs separated by '\r'
    std::string html() const;
    size_t length() const; // characters
    bool empty() const { return runs_.empty(); }
    // Formats characters [begin, end) with the members `format` gives.
    void setFormat(size_t begin, size_t end, const TextFormat& format);
    // The format shared by characters [begin, end); the character before `begin` when the range is
    // empty; defaults when the text is.
    TextFormat formatOf(size_t begin, size_t end) const;
    // Every run gets the members `format` gives.
    void setFormatAll(const TextFormat& format) { setFormat(0, length(), format); }
    const std::vector<TextRun>& runs() const { return runs_; }
    // The images of the text, in the order their kImageChar stand.
    const std::vector<TextImage>& images() const { return images_; }
    // Images whose tag gave no width or height take the size `sizeOf` gives (pixels), where it gives one.
    template <class F> void sizeImages(F&& sizeOf) {
        for (TextImage& image : images_)
            if (image.width <= 0 || image.height <= 0)
                if (auto size = sizeOf(image)) {
                    if (image.width <= 0)
                        image.width = size->first;
                    if (image.height <= 0)
                        image.height = size->second;
                }
    }
    // Images one text holds; later <img> tags are dropped.
    static constexpr size_t kMaxImages = 64;
    bool operator==(const StyledText&) const = default;

private:
    void append(std::u32string text, const TextFormat& format);
    void merge();
    std::vector<TextRun> runs_;
    std::vector<TextImage> images_;
};

// How wide characters are and how high lines stand, in twips, for one format.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual double advance(const TextFormat& format, char32_t c) = 0;
    virtual double ascent(const TextFormat& format) = 0;
    virtual double descent(const TextFormat& format) = 0;
    // How much closer (negative) or further apart the font sets `right` after `left`, in twips; asked
    // only where the format asks for kerning.
    virtual double kerning(const TextFormat& format, char32_t left, char32_t right) {
        (void)format, (void)left, (void)right;
        return 0;
    }
};

// Measures of a sans-serif face taken as fixed fractions of the size, for when no font is at hand.
class ApproximateMetrics : public TextMetrics {
public:
    double advance(const TextFormat& format, char32_t c) override;
    double ascent(const TextFormat& format) override;
    double descent(const TextFormat& format) override;
};

struct LaidPiece {
    size_t run = 0; // index into StyledText::runs()
    std::u32string text;
    double x = 0, width = 0; // twips from the text area's left
    // Each character's advance, twips: the font's, with letter spacing, kerning and tab stops.
    std::vector<double> advances;
};
struct LaidLine {
    std::vector<LaidPiece> pieces;
    double top = 0, baseline = 0, height = 0, width = 0; // twips from the text area's top
    // The first line of a bulleted paragraph has its bullet here (twips from the text area's left),
    // drawn in the format of the paragraph's first run.
    bool bullet = false;
    double bulletX = 0;
    size_t bulletRun = 0;
};
// An image of the text where the layout placed it (twips from the text area's corner).
struct LaidImage {
    size_t image = 0; // index into StyledText::images()
    double x = 0, top = 0, width = 0, height = 0;
};
struct TextLayout {
    std::vector<LaidLine> lines;
    std::vector<LaidImage> images;
    double width = 0, height = 0; // of the text itself (textWidth, textHeight), twips
};
struct LayoutBox {
    double width = 0;      // the text area: the field's box less its 2-pixel gutters, twips
    bool wordWrap = false; // lines break at spaces to stay inside the width
    bool password = false; // every character shown as '*'
};
// Lines laid out at most; the text's length bounds the rest.
inline constexpr size_t kMaxLaidLines = 4096;
// A field's text starts this far inside its box (2 pixels).
inline constexpr double kTextGutter = 40;
// A bulleted paragraph's text starts this far right of its margin (18 pixels), its bullet 5 pixels in.
inline constexpr double kBulletIndent = 360, kBulletInset = 100;
// Tab stops where a format gives none: every 36 pixels (half an inch at 72 dots an inch).
inline constexpr double kDefaultTabStop = 720;
// The bullet character drawn before a bulleted paragraph.
inline constexpr char32_t kBulletChar = 0x2022;

TextLayout layoutText(const StyledText& text, const LayoutBox& box, TextMetrics& metrics);

// The looks of a text field as scripts set them, for the renderer.
struct TextFieldLook {
    Rect box; // the field's own twips
    bool background = false, border = false;
    uint32_t backgroundColor = 0xFFFFFF, borderColor = 0x000000;
    bool wordWrap = false, multiline = false, password = false, embedFonts = false;
    uint16_t fontId = 0; // a placed field's own font (embedded glyphs), 0 when none
    // With embedFonts, text whose font the movie does not embed is not drawn at all (ActionScript 3
    // fields), rather than drawn with the device font.
    bool embeddedOnly = false;
    // How its embedded glyphs are anti-aliased (CSMTextSettings, or antiAliasType, gridFitType,
    // thickness and sharpness): gridFit 0 none, 1 stems on whole pixels, 2 on pixels down only.
    uint8_t gridFit = 0;
    bool advancedAntiAlias = false;
    float thickness = 0, sharpness = 0;
    StyledText text;
    // By index into text.images(): the picture an <img> naming an image file beside the movie shows,
    // loaded by the scripts' side; null for a symbol's name or a file that could not be had.
    std::vector<std::shared_ptr<const PixelBitmap>> imageFiles;
    // The focused field's caret (before that character; drawn while caretShown) and selection
    // [selectionBegin, selectionEnd), highlighted; caret < 0 when the field has no focus.
    long caret = -1;
    bool caretShown = false;
    size_t selectionBegin = 0, selectionEnd = 0;
    // Scrolled: the first line shown (0-based; scripts' scroll less 1) and twips across (hscroll).
    size_t scrollLine = 0;
    double scrollX = 0;
    uint32_t version = 0; // changes with every change
};

// The text area a field's text is laid out in: its box less the gutters, wrapping as it says.
LayoutBox layoutBoxOf(const TextFieldLook& look);

// "left", "right", "center" or "justify".
const char* alignName(TextAlign a);

std::u32string decodeUtf8(std::string_view s); // bytes that are not UTF-8 taken as Latin-1
std::string encodeUtf8(std::u32string_view s);

} // namespace spoolmar
