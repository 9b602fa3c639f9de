// The characters of a movie's dictionary, by kind. Each is read once and never changed after loading.
// Look a character up with Movie::character(id) and test its kind with as<T>():
//   if (auto* shape = as<ShapeCharacter>(movie.character(id))) ... shape->shape ...
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/graphics_types.h"
#include "engine/model/raw_tag.h"
#include "engine/model/shape.h"
#include "engine/model/timeline.h"

namespace spoolmar {

enum class CharacterKind : uint8_t {
    Shape,
    Morph,
    Bitmap,
    Font,
    Text,
    EditText,
    Sprite,
    Button,
    Sound,
    Video
};

struct Character {
    explicit Character(CharacterKind k) : kind(k) {}
    virtual ~Character() = default;
    uint16_t id = 0;
    CharacterKind kind;
    uint16_t tagCode = 0; // the defining tag's TagCode
};

template <class T> const T* as(const Character* c) {
    return c && c->kind == T::kKind ? static_cast<const T*>(c) : nullptr;
}

struct ShapeCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Shape;
    ShapeCharacter() : Character(kKind) {}
    int shapeVersion = 1; // DefineShape 1..4
    ShapeData shape;
};

struct MorphCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Morph;
    MorphCharacter() : Character(kKind) {}
    int morphVersion = 1; // DefineMorphShape 1 or 2
    MorphShapeData morph;
};

// Image data as the file holds it; the renderer decodes it when first drawn.
struct BitmapCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Bitmap;
    BitmapCharacter() : Character(kKind) {}
    enum class Encoding : uint8_t {
        JpegWithTables, // DefineBits: JPEG data without tables; Movie::jpegTables holds them
        Jpeg,           // DefineBitsJPEG2: whole JPEG (or PNG, GIF from version 8)
        JpegWithAlpha,  // DefineBitsJPEG3/4: image data plus zlib-compressed 8-bit alpha (for JPEG data)
        Lossless,  // DefineBitsLossless: zlib-compressed pixels, formats 3 (mapped), 4 (15-bit), 5 (24-bit)
        Lossless2, // DefineBitsLossless2: zlib-compressed pixels with alpha, formats 3 (mapped) and 5 (ARGB)
    };
    enum class ImageType : uint8_t { Jpeg, Png, Gif, Unknown }; // what `data` starts with (JPEG encodings)
    Encoding encoding = Encoding::Jpeg;
    ImageType imageType = ImageType::Unknown;
    std::vector<uint8_t> data;      // JPEG/PNG/GIF bytes, or the zlib stream of lossless pixels
    std::vector<uint8_t> alphaData; // JpegWithAlpha: zlib stream of width*height alpha bytes
    uint16_t deblocking = 0;        // DefineBitsJPEG4 deblocking filter (8.8)
    // Lossless only; checked against limits::kMaxBitmapSide and kMaxBitmapPixels.
    uint8_t losslessFormat = 0; // 3, 4 or 5
    uint16_t width = 0, height = 0;
    uint16_t colorTableSize = 0; // format 3: number of colours in the table (the file's value + 1)
};

struct KerningPair {
    uint16_t left = 0, right = 0; // character codes
    int16_t adjustment = 0;       // em-square units
    bool operator==(const KerningPair&) const = default;
};

// Where a glyph's stems stand (DefineFontAlignZones), in units of a 1024-unit em square whatever the
// font's own: a vertical stem from x across `width`, a horizontal one from y (up from the baseline)
// across `height`. The renderer snaps them to
// whole pixels when a text asks for grid fitting.
struct GlyphAlignZone {
    float x = 0, width = 0, y = 0, height = 0;
    bool hasX = false, hasY = false;
    bool operator==(const GlyphAlignZone&) const = default;
};

// How a text's glyphs are anti-aliased (CSMTextSettings, or TextField.antiAliasType and gridFitType).
struct TextRenderSettings {
    bool advanced = false; // the anti-aliasing for readability
    uint8_t gridFit = 0;   // 0 none, 1 stems on whole pixels, 2 on sub-pixels (vertical edges free)
    float thickness = 0, sharpness = 0; // -200..200 and -400..400; 0 is the font's own
    bool operator==(const TextRenderSettings&) const = default;
};

// DefineFont 1/2/3, with DefineFontInfo 1/2 merged in. Glyph shapes are in em-square units: a glyph
// drawn at text height h twips is scaled by h / emSquare. Each glyph has one fill, index 1.
struct FontCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Font;
    FontCharacter() : Character(kKind) {}
    int fontVersion = 1;    // 1, 2, 3 or 4
    double emSquare = 1024; // 1024 for DefineFont 1/2, 20480 for DefineFont3
    std::string name;       // DefineFont2/3 or DefineFontInfo
    bool bold = false, italic = false, smallText = false, shiftJIS = false, ansi = false, wideCodes = false;
    bool hasLayout = false, hasInfo = false;
    uint8_t language = 0;
    std::vector<ShapeData> glyphs;
    std::vector<uint16_t> codes; // character code of each glyph (empty until DefineFontInfo for DefineFont 1)
    // Layout (DefineFont2/3 with hasLayout): em-square units.
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<int16_t> advances; // per glyph
    std::vector<Rect> bounds;      // per glyph
    std::vector<KerningPair> kerning;
    // DefineFontAlignZones: a zone per glyph (empty without the tag), and the stroke width the font
    // was hinted for (0 thin, 1 medium, 2 thick).
    std::vector<GlyphAlignZone> alignZones;
    uint8_t csmTableHint = 0;
    // DefineFont4 (fontVersion 4): OpenType / CFF data, drawn through FreeType; no glyphs of its own.
    std::vector<uint8_t> fontData;
};

struct GlyphEntry {
    uint32_t index = 0;  // into the font's glyphs
    int32_t advance = 0; // twips
    bool operator==(const GlyphEntry&) const = default;
};

// One run of glyphs. Font, colour and height carry over from the records before when not given;
// x and y are set where the record gives them (else the pen continues from the record before).
struct TextRecord {
    uint16_t fontId = 0;
    RGBA color;
    uint16_t height = 0; // twips
    std::optional<int16_t> x, y;
    std::vector<GlyphEntry> glyphs;
    bool operator==(const TextRecord&) const = default;
};

struct TextCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Text;
    TextCharacter() : Character(kKind) {}
    int textVersion = 1; // DefineText 1 (RGB colours) or 2 (RGBA)
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    std::optional<TextRenderSettings> renderSettings; // CSMTextSettings
};

struct EditTextCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::EditText;
    EditTextCharacter() : Character(kKind) {}
    Rect bounds;
    bool hasText = false, wordWrap = false, multiline = false, password = false, readOnly = false;
    bool hasTextColor = false, hasMaxLength = false, hasFont = false, hasFontClass = false, autoSize = false;
    bool hasLayout = false, noSelect = false, border = false, wasStatic = false, html = false;
    bool useOutlines = false; // draw with the font's embedded glyphs
    uint16_t fontId = 0;
    std::string fontClass;
    uint16_t fontHeight = 0; // twips
    RGBA textColor{0, 0, 0, 255};
    uint16_t maxLength = 0;
    uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variableName;
    std::string initialText;                          // HTML when `html`
    std::optional<TextRenderSettings> renderSettings; // CSMTextSettings
};

// Button states as bits of ButtonRecord::states, and as the state a button instance is in.
enum ButtonStateBits : uint8_t { kButtonUp = 1, kButtonOver = 2, kButtonDown = 4, kButtonHitTest = 8 };

struct ButtonRecord {
    uint8_t states = 0; // ButtonStateBits
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform; // DefineButton2 (DefineButtonCxform for DefineButton)
    std::vector<uint8_t> filters;  // raw FILTERLIST, DefineButton2 only
    uint8_t blendMode = 0;
    bool operator==(const ButtonRecord&) const = default;
};

// Button condition bits as read (first byte high): kIdleToOverDown 0x8000 ... kIdleToOverUp 0x0100,
// key code in bits 1..7 (value >> 1 & 0x7F), kOverDownToIdle 0x0001.
enum ButtonConditionBits : uint16_t {
    kCondIdleToOverDown = 0x8000,
    kCondOutDownToIdle = 0x4000,
    kCondOutDownToOverDown = 0x2000,
    kCondOverDownToOutDown = 0x1000,
    kCondOverDownToOverUp = 0x0800, // release: DefineButton's one action block has this condition
    kCondOverUpToOverDown = 0x0400, // press
    kCondOverUpToIdle = 0x0200,     // roll out
    kCondIdleToOverUp = 0x0100,     // roll over
    kCondKeyPressMask = 0x00FE,
    kCondOverDownToIdle = 0x0001,
};

struct ButtonAction {
    uint16_t conditions = 0;      // ButtonConditionBits
    std::vector<uint8_t> actions; // raw action bytes
    bool operator==(const ButtonAction&) const = default;
};

struct ButtonCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Button;
    ButtonCharacter() : Character(kKind) {}
    int buttonVersion = 1; // DefineButton 1 or 2
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
    std::optional<RawTag> sounds; // DefineButtonSound, raw (button id first)
};

struct SpriteCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Sprite;
    SpriteCharacter() : Character(kKind) {}
    Timeline timeline;
};

struct SoundCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Sound;
    SoundCharacter() : Character(kKind) {}
    RawTag tag; // DefineSound, raw (sound id first)
};

// DefineVideoStream with the VideoFrame tags that follow it. Frames are kept by their number in the
// stream (a movie may leave numbers out; a number given twice keeps its first frame), each as the
// VideoData bytes the file holds; engine/video/ decodes them.
struct VideoCharacter : Character {
    static constexpr CharacterKind kKind = CharacterKind::Video;
    VideoCharacter() : Character(kKind) {}
    // CodecID as the file gives it.
    enum class Codec : uint8_t {
        SorensonH263 = 2,
        ScreenVideo = 3,
        Vp6 = 4,
        Vp6Alpha = 5,
        ScreenVideo2 = 6,
        H264 = 7,
    };
    uint16_t declaredFrameCount = 0; // NumFrames
    uint16_t width = 0, height = 0;  // pixels; checked against limits::kMaxBitmapSide and kMaxBitmapPixels
    uint8_t deblocking = 0;          // VideoFlagsDeblocking: 0 as the packets say, 1 off, 2..5 levels
    bool smoothing = false;          // VideoFlagsSmoothing
    uint8_t codecId = 0;             // a Codec, or what the file holds when it names none of them
    std::map<uint16_t, std::vector<uint8_t>> frames; // FrameNum -> VideoData

    Codec codec() const { return Codec(codecId); }
};

} // namespace spoolmar
