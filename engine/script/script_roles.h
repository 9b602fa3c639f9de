// What a script asks of the movie, in roles. The action machine knows timelines only through these:
// the player's collaborators (ScriptedMovie's) implement them over the real display lists, tests with a
// small fake.
#pragma once

#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/model/pixel_bitmap.h"
#include "engine/script/text_field_state.h"

#include <memory>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spoolmar::script {

// A timeline instance (the main timeline of a level, a sprite instance, a button or a text field) as
// the roles name it. Ids are never reused while the movie plays; 0 is no instance.
using ClipId = std::uint64_t;
inline constexpr ClipId kNoClip = 0;

// The properties of GetProperty/SetProperty, numbered as the file format numbers them.
enum class ClipProperty : int {
    X = 0,
    Y = 1,
    XScale = 2,
    YScale = 3,
    CurrentFrame = 4,
    TotalFrames = 5,
    Alpha = 6,
    Visible = 7,
    Width = 8,
    Height = 9,
    Rotation = 10,
    Target = 11,
    FramesLoaded = 12,
    Name = 13,
    DropTarget = 14,
    Url = 15,
    HighQuality = 16,
    FocusRect = 17,
    SoundBufTime = 18,
    Quality = 19,
    XMouse = 20,
    YMouse = 21,
};
inline constexpr int kClipPropertyCount = 22;

enum class ClipKind : std::uint8_t { Sprite, Button, TextField, Video, Other };

struct Bounds {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0; // pixels
};

// One action block as the movie holds it; the bytes stay alive while the movie does.
using ActionBytes = std::span<const std::uint8_t>;

// A gradient fill of the drawing API: its stops and where its square lies.
struct GradientFillStyle {
    struct Stop {
        std::uint32_t rgb = 0;
        double alpha = 100; // 0..100
        int ratio = 0;      // 0..255, not decreasing from one stop to the next
    };
    bool radial = false;
    std::vector<Stop> stops; // 1 to kMaxStops
    // Maps the gradient square (-819.2..819.2 pixels each way) to the clip's pixels: a b c d tx ty.
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    int spread = 0;         // 0 pad, 1 reflect, 2 repeat
    bool linearRgb = false; // interpolated in linear RGB
    double focalPoint = 0;  // -1..1; radial only
    static constexpr std::size_t kMaxStops = 15;
};

// How an instance is composited, as scripts set it (filters, blendMode, cacheAsBitmap,
// opaqueBackground, scrollRect).
struct DisplayEffects {
    FilterList filters;
    std::uint8_t blendMode = 0; // as the file numbers them; 0 and 1 normal
    bool cacheAsBitmap = false;
    std::optional<std::uint32_t> opaqueBackground; // RGB
    std::optional<Bounds> scrollRect;              // pixels: x, y, x + width, y + height
};

// Timelines as a tree, and their display properties (pixels and degrees as scripts see them).
class ClipTree {
public:
    virtual ~ClipTree() = default;
    virtual ClipId levelClip(int level) = 0;  // _levelN's main timeline, kNoClip if none
    virtual ClipId parentOf(ClipId clip) = 0; // kNoClip for a level's root
    virtual ClipId childNamed(ClipId clip, std::string_view name, bool caseSensitive) = 0;
    virtual std::vector<ClipId> children(ClipId clip) = 0; // instances on its display list, by depth
    virtual bool exists(ClipId clip) = 0;
    virtual ClipKind kindOf(ClipId clip) = 0;
    virtual std::string nameOf(ClipId clip) = 0;
    virtual int levelOf(ClipId clip) = 0;
    // The main timeline `_root` names from a clip: its level's, or that of a movie loaded into a clip
    // that set _lockroot.
    virtual ClipId rootOf(ClipId clip) { return levelClip(clip == kNoClip ? 0 : levelOf(clip)); }

    virtual double property(ClipId clip, ClipProperty which) = 0;
    virtual void setProperty(ClipId clip, ClipProperty which, double value) = 0;
    virtual Bounds bounds(ClipId clip, ClipId space) = 0;
    virtual bool hitTestPoint(ClipId clip, double stageX, double stageY, bool shape) = 0;
    virtual void localToGlobal(ClipId clip, double& x, double& y) = 0;
    virtual void globalToLocal(ClipId clip, double& x, double& y) = 0;
    virtual void setColorTransform(ClipId clip, const double mult[4], const double add[4]) = 0;
    virtual void colorTransform(ClipId clip, double mult[4], double add[4]) = 0;
    // The matrix placing a clip in its parent, translation in pixels; none for no clip.
    virtual std::optional<Matrix> matrixOf(ClipId clip) {
        (void)clip;
        return std::nullopt;
    }
    virtual void setMatrix(ClipId clip, const Matrix& m) {
        (void)clip;
        (void)m;
    }
    virtual std::optional<DisplayEffects> effectsOf(ClipId clip) {
        (void)clip;
        return std::nullopt;
    }
    virtual void setEffects(ClipId clip, const DisplayEffects& effects) {
        (void)clip;
        (void)effects;
    }
    // Shows `clip` only through `mask`'s shapes (kNoClip: through nothing again).
    virtual void setMask(ClipId clip, ClipId mask) {
        (void)clip;
        (void)mask;
    }
};

// What BitmapData needs of the movie and of the renderer above the machine; the session fills it in.
class BitmapServices {
public:
    virtual ~BitmapServices() = default;
    // The pixels of the bitmap character exported under `name` from the movie `clip` shows; null when
    // there is none or it does not decode.
    virtual std::shared_ptr<PixelBitmap> loadBitmap(ClipId clip, std::string_view name) = 0;
    // Draws the clip (as its own space shows it, then `m` in pixels and `cx`) over `target`.
    virtual bool drawClipInto(ClipId clip, const Matrix& m, const ColorTransform& cx,
                              PixelBitmap& target) = 0;
    // Shows `bitmap` in `parent` at a script depth, as a new child; gives the child, or kNoClip.
    virtual ClipId attachBitmap(ClipId parent, std::shared_ptr<const PixelBitmap> bitmap, int depth,
                                bool smoothing) = 0;
    // BitmapData.applyFilter: `source`'s pixels in (sx, sy, w, h) filtered by `filter`, written to
    // `target` at (dx, dy). False when nothing was written.
    virtual bool applyFilter(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target,
                             int dx, int dy, const Filter& filter) = 0;
};

// Playing timelines.
class TimelineControl {
public:
    virtual ~TimelineControl() = default;
    // 0-based, clamped; play: start or stop playing, or leave it as it is when empty.
    virtual void gotoFrame(ClipId clip, int frame, std::optional<bool> play) = 0;
    virtual int frameOfLabel(ClipId clip, std::string_view label) = 0; // 0-based, -1 when none
    virtual void setPlaying(ClipId clip, bool play) = 0;
    virtual int currentFrame(ClipId clip) = 0; // 0-based
    virtual int totalFrames(ClipId clip) = 0;
    // The action blocks of a frame (ActionCall runs them without going to the frame).
    virtual std::vector<ActionBytes> frameActions(ClipId clip, int frame) = 0;
};

// Creating and removing instances; each maker returns the new instance or kNoClip.
class InstanceMaking {
public:
    virtual ~InstanceMaking() = default;
    virtual ClipId duplicateClip(ClipId clip, std::string_view newName, int depth) = 0;
    virtual ClipId attachClip(ClipId parent, std::string_view exportName, std::string_view newName,
                              int depth) = 0;
    virtual ClipId createEmptyClip(ClipId parent, std::string_view newName, int depth) = 0;
    virtual void removeClip(ClipId clip) = 0; // only script-created instances go
    virtual int depthOf(ClipId clip) = 0;
    virtual void swapDepths(ClipId clip, int depth) = 0;
    virtual int nextHighestDepth(ClipId parent) = 0;
};

// The drawing API on a clip (pixels).
class ClipDrawing {
public:
    virtual ~ClipDrawing() = default;
    virtual void drawClear(ClipId clip) = 0;
    virtual void drawLineStyle(ClipId clip, double width, std::uint32_t rgb, double alpha) = 0;
    virtual void drawBeginFill(ClipId clip, std::uint32_t rgb, double alpha) = 0;
    virtual void drawBeginGradientFill(ClipId clip, const GradientFillStyle& style) = 0;
    // A BitmapData's pixels through `m` (bitmap pixels to the clip's), tiled when `repeat`.
    virtual void drawBeginBitmapFill(ClipId clip, std::shared_ptr<const PixelBitmap> bitmap, const Matrix& m,
                                     bool repeat, bool smooth) {
        (void)clip;
        (void)bitmap;
        (void)m;
        (void)repeat;
        (void)smooth;
    }
    virtual void drawEndFill(ClipId clip) = 0;
    virtual void drawMoveTo(ClipId clip, double x, double y) = 0;
    virtual void drawLineTo(ClipId clip, double x, double y) = 0;
    virtual void drawCurveTo(ClipId clip, double cx, double cy, double x, double y) = 0;
};

// Text fields: their text, their looks and their measures.
class TextFields {
public:
    virtual ~TextFields() = default;
    virtual ClipId createTextField(ClipId parent, std::string_view newName, int depth, const Bounds& box) = 0;
    virtual std::string textOf(ClipId field) = 0;
    virtual void setText(ClipId field, std::string_view text) = 0;
    // A field's looks as scripts change them, made from its character on first use (when `make`);
    // null when `field` is no text field or has none yet. After a change, textFieldChanged fits its
    // box (autoSize) and shows the change.
    virtual TextFieldState* textField(ClipId field, bool make) {
        (void)field;
        (void)make;
        return nullptr;
    }
    virtual void textFieldChanged(ClipId field) { (void)field; }
    // The field that has the keyboard (Selection), kNoClip when none; setFocus gives it (kNoClip
    // takes it away), true when `field` takes the focus.
    virtual ClipId focusedField() { return kNoClip; }
    virtual bool setFocus(ClipId field) {
        (void)field;
        return false;
    }
    // The focused field's selection [begin, end) and caret; -1 each without a focused field.
    struct FieldSelection {
        double begin = -1, end = -1, caret = -1;
    };
    virtual FieldSelection fieldSelection() { return {}; }
    virtual void setFieldSelection(double begin, double end) {
        (void)begin;
        (void)end;
    }
    // The measures device text is drawn with (TextFormat.getTextExtent), and the device fonts'
    // families (TextField.getFontList).
    virtual TextMetrics& deviceMetrics() {
        static ApproximateMetrics approximate;
        return approximate;
    }
    virtual std::vector<std::string> deviceFontNames() { return {}; }
    // TextField.replaceSel: the focused field's selection (else the caret's place at its end) becomes
    // `text`.
    virtual void replaceSelection(ClipId field, std::string_view text) {
        (void)field;
        (void)text;
    }
    // A field's text laid out in its box (textWidth, textHeight), measured as the renderer draws it
    // when it gave its fonts, else with fixed fractions of the size.
    virtual TextLayout layoutField(ClipId field) {
        static ApproximateMetrics approximate;
        TextFieldState* s = textField(field, false);
        return s ? s->layout(approximate) : TextLayout();
    }
};

// The mouse and the keys, and dragging clips with the mouse.
class PointerAndKeys {
public:
    virtual ~PointerAndKeys() = default;
    virtual void startDrag(ClipId clip, bool lockCenter, bool constrain, const Bounds& box) = 0;
    virtual void stopDrag() = 0;
    virtual ClipId dropTarget(ClipId clip) = 0;
    virtual double mouseX() = 0; // stage pixels
    virtual double mouseY() = 0;
    virtual bool mouseDown() = 0;
    virtual void showMouse(bool show) = 0;
    virtual bool isKeyDown(int keyCode) = 0;
    virtual int lastKeyCode() = 0;
    virtual int lastKeyAscii() = 0;
};

// The files movies and their clips come from, and the files scripts ask for.
class MovieLoads {
public:
    virtual ~MovieLoads() = default;
    virtual std::string movieUrl() = 0;
    virtual std::int64_t bytesTotal() = 0;
    // The file a clip's content came from (a movie loaded into it or above it, else the movie's) and
    // its size in bytes.
    virtual std::string clipUrl(ClipId clip) {
        (void)clip;
        return movieUrl();
    }
    virtual std::int64_t clipBytesTotal(ClipId clip) {
        (void)clip;
        return bytesTotal();
    }
    virtual void loadMovie(std::string_view url, ClipId target, int level) = 0; // level >= 0 or target
    // The text of a file a script asked for (`what` names the request: "loadVariables", "XML.load",
    // "LoadVars.load"); nothing when it may not be had, after the implementation said why.
    virtual std::optional<std::string> loadText(std::string_view what, std::string_view url) = 0;
    // The bytes of a media file a script asked for (NetStream.play), at most `maxBytes` of them;
    // nothing when it may not be had, after the implementation said why.
    virtual std::optional<std::vector<std::uint8_t>> loadBytes(std::string_view what, std::string_view url,
                                                               std::size_t maxBytes) {
        (void)what, (void)url, (void)maxBytes;
        return std::nullopt;
    }
};

// The world outside the timelines, and requests that leave them: the implementation decides what is
// allowed (see ScriptMachine's notes).
class MovieWorld {
public:
    virtual ~MovieWorld() = default;
    virtual double milliseconds() = 0; // since the movie started
    virtual double stageWidth() = 0;   // pixels
    virtual double stageHeight() = 0;
    virtual void stopSounds() = 0;
    virtual void toggleQuality() = 0;
    virtual void trace(std::string_view text) = 0;
    // The player's own line about something the movie asked that it does not do, said once.
    virtual void notice(const std::string& line) { trace(line); }
    virtual void getUrl(std::string_view url, std::string_view target, int method) = 0;
    virtual void fsCommand(std::string_view command, std::string_view args) = 0;
};

// The roles the machine and its built-in objects reach, one reference each.
struct ScriptRoles {
    ClipTree& tree;
    TimelineControl& timelines;
    InstanceMaking& instances;
    ClipDrawing& drawing;
    TextFields& text;
    PointerAndKeys& input;
    MovieLoads& loads;
    MovieWorld& world;
};

} // namespace spoolmar::script
