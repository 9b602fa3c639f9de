#include "script_bitmaps.h"

#include "engine/model/movie.h"
#include "engine/script/machine.h"
#include "engine/script/scripted_movie.h"
#include "engine/session/scene_builder.h"

#include <algorithm>
#include <strings.h>

namespace spoolmar {

namespace {

constexpr double kTwips = 20.0;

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

ScriptBitmaps::ScriptBitmaps(Player& player, script::ScriptedMovie& scripts,
                             std::shared_ptr<const Movie> movie, Decoded decoded)
    : player_(player), scripts_(scripts), movie_(std::move(movie)), decoded_(std::move(decoded)) {}

Instance* ScriptBitmaps::find(script::ClipId clip) const {
    return clip == script::kNoClip || clip > 0xFFFFFFFFu ? nullptr : player_.find(InstanceId(clip));
}

std::shared_ptr<PixelBitmap> ScriptBitmaps::loadBitmap(script::ClipId clip, std::string_view name) {
    const Movie* movie = movie_.get();
    if (const Instance* i = find(clip)) {
        if (const Movie* own = i->contentMovie() ? i->contentMovie() : i->characterMovie())
            movie = own;
    }
    // Linkage names are matched as attachMovie matches them: without regard to case.
    const ExportedAsset* found = nullptr;
    for (const auto* list : {&movie->exports, &movie->symbolClasses})
        for (const ExportedAsset& e : *list)
            if (!found && e.name.size() == name.size() &&
                strncasecmp(e.name.data(), name.data(), name.size()) == 0)
                found = &e;
    if (!found)
        return nullptr;
    const auto* character = as<BitmapCharacter>(movie->character(found->id));
    if (!character)
        return nullptr;
    std::shared_ptr<const QImage> image = decoded_(movie, found->id);
    if (!image || image->isNull())
        return nullptr;
    const QImage pixels = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool transparent = character->encoding == BitmapCharacter::Encoding::Lossless2 ||
                             character->encoding == BitmapCharacter::Encoding::JpegWithAlpha ||
                             pixels.hasAlphaChannel();
    auto out = std::make_shared<PixelBitmap>(pixels.width(), pixels.height(), transparent, 0u);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        std::copy_n(row, pixels.width(), &out->at(0, y));
    }
    return out;
}

bool ScriptBitmaps::drawClipInto(script::ClipId clip, const Matrix& m, const ColorTransform& cx,
                                 PixelBitmap& target) {
    const Instance* i = find(clip);
    if (!i || target.width <= 0 || target.height <= 0)
        return false;
    // The clip as its own space shows it, placed by the script's matrix alone (its script mask, placed
    // in its parent's space, left out).
    const ScriptedLooks looks = scriptedLooksOf(scripts_);
    std::vector<SceneNode> nodes(1);
    buildInstanceNode(*i, nodes[0], &looks);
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
    options.transparent = true; // only what the clip covers goes over the bitmap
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

script::ClipId ScriptBitmaps::attachBitmap(script::ClipId parent, std::shared_ptr<const PixelBitmap> bitmap,
                                           int depth, bool smoothing) {
    script::ScriptMachine* machine = scripts_.machine();
    if (!machine || !bitmap)
        return script::kNoClip;
    const script::ClipId child = machine->roles().instances.createEmptyClip(parent, "", depth);
    Instance* i = find(child);
    if (!i)
        return script::kNoClip;
    i->bitmap = std::move(bitmap);
    i->bitmapSmoothing = smoothing;
    return child;
}

} // namespace spoolmar
