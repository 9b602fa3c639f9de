// Pixels for scripts' bitmaps from what the movie shows: a bitmap character's decoded picture as a
// PixelBitmap, and an instance drawn with the scene painter over a PixelBitmap (BitmapData.draw).
#pragma once

#include "engine/model/movie.h"
#include "engine/model/pixel_bitmap.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/scene_painter.h"
#include "engine/session/scene_builder.h"

#include <QImage>

#include <functional>
#include <memory>

namespace spoolmar {

// A bitmap character's decoded picture as premultiplied pixels; null for a null picture.
std::shared_ptr<PixelBitmap> pixelsOfPicture(const BitmapCharacter& character, const QImage& picture);

class InstancePixels {
public:
    // The decoded bitmap of character `id` of `movie`, or null.
    using Decoded = std::function<std::shared_ptr<const QImage>(const Movie* movie, uint16_t id)>;

    InstancePixels(std::shared_ptr<const Movie> movie, Decoded decoded);

    // The pixels of bitmap character `id` of `movie`; null when it is none or does not decode.
    std::shared_ptr<PixelBitmap> character(const Movie& movie, uint16_t id) const;
    // Draws what the instance shows, its own space placed by `m` (its pixels to the target's) and coloured by
    // `cx`, over the pixels (which keep no alpha when opaque). False when nothing was drawn.
    bool draw(const Instance& i, const ScriptedLooks* looks, const Matrix& m, const ColorTransform& cx,
              PixelBitmap& target);
    // The same of a scene node made for it (its own matrix and colour transform are replaced).
    bool draw(SceneNode node, const Matrix& m, const ColorTransform& cx, PixelBitmap& target);

private:
    std::shared_ptr<const Movie> movie_;
    Decoded decoded_;
    const Movie* drawing_ = nullptr; // the movie whose nodes the painter draws now
    std::unique_ptr<FrameRenderer> renderer_;
    std::unique_ptr<ScenePainter> painter_;
};

} // namespace spoolmar
