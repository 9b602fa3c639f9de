// What an ActionScript 3 movie reaches outside its display list: the movie's file (its folder bounds
// what scripts may read), the sound it plays through, the sound channels it follows until they end,
// and the events its loads send on a later tick (as the player sends them, never within the call
// that asked).
#pragma once

#include "engine/model/filter_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/read_result.h"
#include "engine/model/graphics_types.h"
#include "engine/model/pixel_bitmap.h"
#include "engine/model/shape.h"
#include "engine/script/script_sound.h"

namespace spoolmar {
struct Instance;
class Movie;
} // namespace spoolmar

namespace spoolmar::avm2::flash {

class As3Movie;

// A display object off the display list as BitmapData.draw sees it: what it drew with Graphics, the
// pixels it shows, and its children (placed in it, twips).
struct OffListPicture {
    Matrix matrix;
    ColorTransform colorTransform;
    bool visible = true;
    std::shared_ptr<const ShapeData> drawing;
    std::vector<std::shared_ptr<const PixelBitmap>> drawingBitmaps; // by its fills' bitmap ids
    std::shared_ptr<const PixelBitmap> bitmap;
    std::vector<OffListPicture> children;
};

class As3Services {
public:
    // Files a script may read at once (Loader, URLLoader, Sound.load).
    static constexpr size_t kMaxLoadBytes = 64u << 20;
    // Channels followed at once; one past it plays without telling its end.
    static constexpr size_t kMaxChannels = 256;
    // Events waiting for the next tick.
    static constexpr size_t kMaxPending = 4096;
    // Bytes of the loaded files sounds play from, kept while the movie plays.
    static constexpr size_t kMaxKeptBytes = 256u << 20;

    void setMoviePath(std::string path) { moviePath_ = std::move(path); }
    const std::string& moviePath() const { return moviePath_; }
    // A local file a script asks for by `url` (`what` names the request in the refusal line): its
    // bytes, or why it was refused or could not be read.
    ReadResult<std::vector<uint8_t>> readLocal(std::string_view what, std::string_view url) const;

    // Keeps a file's bytes for a sound to play from: its number (from 1), 0 past the limit.
    uint32_t keepFile(std::vector<uint8_t> bytes);
    const std::vector<uint8_t>* file(uint32_t number) const {
        return number > 0 && number <= files_.size() ? &files_[number - 1] : nullptr;
    }

    // Decodes a PNG, JPEG or GIF file into premultiplied pixels (the session's image reader); null
    // when it is none or too large.
    using ImageDecoder = std::function<std::shared_ptr<const PixelBitmap>(std::span<const uint8_t> file)>;
    void setImageDecoder(ImageDecoder decode) { decodeImage_ = std::move(decode); }
    std::shared_ptr<const PixelBitmap> decodeImage(std::span<const uint8_t> file) const {
        return decodeImage_ ? decodeImage_(file) : nullptr;
    }

    // The pixels of bitmap character `id` of a movie (a BitmapData class linked to it); null when it
    // has none or without the session's decoder.
    using CharacterPixels = std::function<std::shared_ptr<PixelBitmap>(const Movie& movie, uint16_t id)>;
    void setCharacterPixels(CharacterPixels pixels) { characterPixels_ = std::move(pixels); }
    std::shared_ptr<PixelBitmap> characterPixels(const Movie& movie, uint16_t id) const {
        return characterPixels_ ? characterPixels_(movie, id) : nullptr;
    }
    // BitmapData.draw of a display object: what the instance shows, through the matrix (its own pixels
    // to the target's) and colour transform, over the pixels. False when it drew nothing.
    using InstanceDrawer =
        std::function<bool(const Instance& i, const Matrix& m, const ColorTransform& cx, PixelBitmap& to)>;
    void setInstanceDrawer(InstanceDrawer draw) { drawInstance_ = std::move(draw); }
    bool drawInstance(const Instance& i, const Matrix& m, const ColorTransform& cx, PixelBitmap& to) const {
        return drawInstance_ && drawInstance_(i, m, cx, to);
    }

    using OffListDrawer = std::function<bool(const OffListPicture& picture, const Matrix& m,
                                             const ColorTransform& cx, PixelBitmap& to)>;
    void setOffListDrawer(OffListDrawer draw) { drawOffList_ = std::move(draw); }
    bool drawOffList(const OffListPicture& p, const Matrix& m, const ColorTransform& cx,
                     PixelBitmap& to) const {
        return drawOffList_ && drawOffList_(p, m, cx, to);
    }

    // BitmapData.applyFilter: `source`'s pixels in (sx, sy, w, h) through `filter` to `target` at
    // (dx, dy). False when nothing was written (or without the session's renderer).
    using BitmapFilterer = std::function<bool(const PixelBitmap& source, int sx, int sy, int w, int h,
                                              PixelBitmap& target, int dx, int dy, const Filter& filter)>;
    void setBitmapFilterer(BitmapFilterer filter) { filterBitmap_ = std::move(filter); }
    bool filterBitmap(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target, int dx,
                      int dy, const Filter& filter) const {
        return filterBitmap_ && filterBitmap_(source, sx, sy, w, h, target, dx, dy, filter);
    }

    // The device fonts' families (Font.enumerateFonts(true)); none without the session's reader.
    void setFontNames(std::function<std::vector<std::string>()> names) { fontNames_ = std::move(names); }
    std::vector<std::string> fontNames() const {
        return fontNames_ ? fontNames_() : std::vector<std::string>();
    }

    // System.setClipboard: the text the movie put on the clipboard since it was last taken.
    void setClipboard(std::string text) { clipboard_ = std::move(text); }
    std::optional<std::string> takeClipboard() {
        std::optional<std::string> t = std::move(clipboard_);
        clipboard_.reset();
        return t;
    }

    // Mouse.hide and Mouse.show: whether the pointer shows over the stage.
    void setMouseShown(bool shown) { mouseShown_ = shown; }
    bool mouseShown() const { return mouseShown_; }

    void setSound(script::ScriptSound* sound) { sound_ = sound; }
    script::ScriptSound* sound() const { return sound_; }
    uint64_t ticks() const { return ticks_; }

    // A channel object (kept by the machine under `kept`) plays the mixer's `voice` (0: none, its
    // end comes by the clock at `endTick`).
    void follow(uint32_t kept, uint64_t voice, uint64_t endTick);
    // Stops following a channel (it was stopped); its kept number is released by the caller.
    void unfollow(uint32_t kept);
    // Sends `event` (kept) to `target` (kept) on the next tick; both are released after.
    void later(uint32_t target, uint32_t event);

    // At the start of a tick: the channels whose sound played out, and the waiting events, are sent
    // (through the movie's dispatch).
    void runTick(As3Movie& movie);

private:
    struct Channel {
        uint32_t kept = 0;
        uint64_t voice = 0, endTick = 0;
    };
    struct Pending {
        uint32_t target = 0, event = 0;
    };
    std::string moviePath_;
    ImageDecoder decodeImage_;
    CharacterPixels characterPixels_;
    InstanceDrawer drawInstance_;
    OffListDrawer drawOffList_;
    BitmapFilterer filterBitmap_;
    std::function<std::vector<std::string>()> fontNames_;
    script::ScriptSound* sound_ = nullptr;
    uint64_t ticks_ = 0;
    bool mouseShown_ = true;
    std::optional<std::string> clipboard_;
    std::vector<Channel> channels_;
    std::vector<Pending> pending_;
    std::vector<std::vector<uint8_t>> files_;
    size_t keptBytes_ = 0;
};

} // namespace spoolmar::avm2::flash
