// What BitmapData asks of the session: the movie's bitmaps by linkage name, clips drawn into a
// BitmapData's pixels with the scene painter, and BitmapData shown on the display list.
#pragma once

#include "engine/player/player.h"
#include "engine/script/script_roles.h"
#include "engine/session/instance_pixels.h"

#include <functional>
#include <memory>

namespace spoolmar {

namespace script {
class ScriptedMovie;
}

class ScriptBitmaps : public script::BitmapServices {
public:
    // The decoded bitmap of character `id` of `movie`, or null.
    using Decoded = InstancePixels::Decoded;

    ScriptBitmaps(Player& player, script::ScriptedMovie& scripts, std::shared_ptr<const Movie> movie,
                  Decoded decoded);

    std::shared_ptr<PixelBitmap> loadBitmap(script::ClipId clip, std::string_view name) override;
    bool drawClipInto(script::ClipId clip, const Matrix& m, const ColorTransform& cx,
                      PixelBitmap& target) override;
    script::ClipId attachBitmap(script::ClipId parent, std::shared_ptr<const PixelBitmap> bitmap, int depth,
                                bool smoothing) override;
    bool applyFilter(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target, int dx,
                     int dy, const Filter& filter) override;

private:
    Instance* find(script::ClipId clip) const;

    Player& player_;
    script::ScriptedMovie& scripts_;
    std::shared_ptr<const Movie> movie_;
    InstancePixels pixels_;
};

} // namespace spoolmar
