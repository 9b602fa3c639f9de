#include "instance_pixels.h"

#include <algorithm>

namespace spoolmar {

namespace {

constexpr double kTwips = 20.0;

// Premultiplied `s` over `d`.
std::uint32_t over(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t inv = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t v = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255;
        out |= std::min<std::uint32_t>(v, 255) << shift;
    }
    return out;
}

} // namespace

std::shared_ptr<PixelBitmap> pixelsOfPicture(const BitmapCharacter& character, const QImage& picture) {
    if (picture.isNull())
        return nullptr;
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool transparent = character.encoding == BitmapCharacter::Encoding::Lossless2 ||
                             character.encoding == BitmapCharacter::Encoding::JpegWithAlpha ||
                             pixels.hasAlphaChannel();
    auto out = std::make_shared<PixelBitmap>(pixels.width(), pixels.height(), transparent, 0u);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        std::copy_n(row, pixels.width(), &out->at(0, y));
    }
    return out;
}

InstancePixels::InstancePixels(std::shared_ptr<const Movie> movie, Decoded decoded)
    : movie_(std::move(movie)), decoded_(std::move(decoded)) {}

std::shared_ptr<PixelBitmap> InstancePixels::character(const Movie& movie, uint16_t id) const {
    const auto* character = as<BitmapCharacter>(movie.character(id));
    if (!character)
        return nullptr;
    std::shared_ptr<const QImage> image = decoded_(&movie, id);
    return image ? pixelsOfPicture(*character, *image) : nullptr;
}

bool InstancePixels::draw(const Instance& i, const ScriptedLooks* looks, const Matrix& m,
                          const ColorTransform& cx, PixelBitmap& target) {
    SceneNode node;
    buildInstanceNode(i, node, looks);
    return draw(std::move(node), m, cx, target);
}

bool InstancePixels::draw(SceneNode node, const Matrix& m, const ColorTransform& cx, PixelBitmap& target) {
    if (target.width <= 0 || target.height <= 0)
        return false;
    // The node as its own space shows it, placed by the matrix alone (its script mask, placed in its
    // parent's space, left out).
    std::vector<SceneNode> nodes(1);
    nodes[0] = std::move(node);
    nodes[0].matrix = {m.a, m.b, m.c, m.d, m.tx * kTwips, m.ty * kTwips};
    nodes[0].colorTransform = cx;
    nodes[0].visible = true;
    nodes[0].clipDepth = 0;
    nodes[0].scriptMask = nullptr;
    if (!renderer_) {
        renderer_ = std::make_unique<FrameRenderer>(1);
        renderer_->setBitmapLookup([this](uint16_t id) { return decoded_(drawing_, id); });
        painter_ = std::make_unique<ScenePainter>(*movie_);
        painter_->setMovieObserver([this](const Movie& movie) { drawing_ = &movie; });
    }
    drawing_ = movie_.get();
    RenderOptions options;
    options.threads = 1;
    options.transparent = true; // only what the instance covers goes over the bitmap
    renderer_->begin(target.width, target.height, RGBA{0, 0, 0, 0}, Matrix::scale(1 / kTwips, 1 / kTwips),
                     PixelRect{0, 0, target.width, target.height}, options);
    painter_->paint(*renderer_, nodes);
    QImage drawn(target.width, target.height, QImage::Format_ARGB32_Premultiplied);
    renderer_->finish(drawn);
    for (int y = 0; y < target.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(drawn.constScanLine(y));
        for (int x = 0; x < target.width; ++x) {
            std::uint32_t& d = target.at(x, y);
            d = over(row[x], d);
            if (!target.transparent)
                d |= 0xFF000000u;
        }
    }
    ++target.version;
    return true;
}

} // namespace spoolmar
