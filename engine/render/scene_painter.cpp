#include "scene_painter.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/io/read_limits.h"
#include "engine/model/field_defaults.h"
#include "engine/model/styled_text.h"
#include "engine/render/device_fonts.h"
#include "engine/render/glyph_shapes.h"
#include "engine/render/node_bounds.h"

namespace spoolmar {

namespace {

// A script's pixels as an image the renderer draws (a copy: the script changes its pixels in place
// between frames while the renderer may still hold the image).
std::shared_ptr<const QImage> bitmapImage(const PixelBitmap& b) {
    if (b.width <= 0 || b.height <= 0 || b.pixels.size() != std::size_t(b.width) * std::size_t(b.height))
        return nullptr;
    QImage wrapped(reinterpret_cast<const uchar*>(b.pixels.data()), b.width, b.height, b.width * 4,
                   QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<const QImage>(wrapped.copy());
}

// Edit texts keep 2 pixels between their bounds and their text.
constexpr double kGutter = 40;
// Layers inside layers past this depth are drawn directly into the one around them.
constexpr int kMaxLayerNesting = 8;
// What one frame's layers may cost, in passes over a pixel (drawing, each filter step): about a
// quarter of a second. Past it, instances are drawn directly, unfiltered.
constexpr uint64_t kMaxLayerWorkPerFrame = 128ull * 1024 * 1024;
// A device text is drawn again when its scale changes by more than this factor.
constexpr double kRescale = 1.05;
constexpr int kMaxDeviceTextPixels = 4096;

std::string decodeEntities(const std::string& s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (auto [name, value] : entities) {
                size_t n = std::strlen(name);
                if (s.compare(i, n, name) == 0) {
                    out += value;
                    i += n;
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += s[i++];
    }
    return out;
}

} // namespace

std::vector<std::string> editTextLines(const EditTextCharacter& text) {
    std::string s = text.initialText.substr(0, limits::kMaxStringBytes);
    if (text.html) {
        std::string plain;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '<') {
                plain += s[i];
                continue;
            }
            size_t end = s.find('>', i);
            if (end == std::string::npos)
                break;
            std::string tag = s.substr(i + 1, end - i - 1);
            std::transform(tag.begin(), tag.end(), tag.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (tag.rfind("br", 0) == 0 || tag == "/p")
                plain += '\n';
            i = end;
        }
        s = decodeEntities(plain);
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
    }
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += s[i];
        }
    }
    return lines;
}

ScenePainter::ScenePainter(const Movie& movie) : movie_(movie) {}

const ShapeData& ScenePainter::textShape(const TextCharacter& text) {
    auto it = texts_.find(&text);
    if (it != texts_.end())
        return *it->second;
    auto shape = std::make_unique<ShapeData>();
    double penX = 0, penY = 0;
    size_t glyphs = 0;
    for (const TextRecord& rec : text.records) {
        if (rec.x)
            penX = *rec.x;
        if (rec.y)
            penY = *rec.y;
        const FontCharacter* font = fonts().get<FontCharacter>(rec.fontId);
        const double scale = font && font->emSquare > 0 ? rec.height / font->emSquare : 0;
        const uint32_t fill = solidFillFor(*shape, rec.color);
        for (const GlyphEntry& g : rec.glyphs) {
            if (++glyphs > limits::kMaxGlyphsPerText)
                break;
            if (font && g.index < font->glyphs.size())
                addGlyph(*shape, font->glyphs[g.index], scale, penX, penY, fill);
            penX += g.advance;
        }
    }
    return *texts_.emplace(&text, std::move(shape)).first->second;
}

const ShapeData& ScenePainter::editTextShape(const EditTextCharacter& text) {
    auto it = texts_.find(&text);
    if (it != texts_.end())
        return *it->second;
    auto shape = std::make_unique<ShapeData>();
    const FontCharacter* font = text.hasFont ? fonts().get<FontCharacter>(text.fontId) : nullptr;
    if (font && !font->glyphs.empty() && font->emSquare > 0) {
        const double scale = text.fontHeight / font->emSquare;
        const uint32_t fill = solidFillFor(*shape, text.textColor);
        std::unordered_map<uint32_t, size_t> glyphOf;
        for (size_t i = 0; i < font->codes.size() && i < font->glyphs.size(); ++i)
            glyphOf.emplace(font->codes[i], i);
        auto advanceOf = [&](size_t glyph) -> double {
            if (font->hasLayout && glyph < font->advances.size())
                return font->advances[glyph] * scale;
            if (glyph < font->bounds.size())
                return font->bounds[glyph].xmax * scale;
            return text.fontHeight * 0.6;
        };
        const double ascent = font->hasLayout ? font->ascent * scale : text.fontHeight * 0.8;
        const double descent = font->hasLayout ? font->descent * scale : text.fontHeight * 0.2;
        const double lineHeight = ascent + descent + text.leading;
        const double left = text.bounds.xmin + kGutter + text.leftMargin;
        const double right = text.bounds.xmax - kGutter - text.rightMargin;
        double baseline = text.bounds.ymin + kGutter + ascent;
        size_t glyphs = 0;
        for (const std::string& lineText : editTextLines(text)) {
            // Lay the line out, breaking at spaces when the text wraps.
            const std::u32string cps = decodeUtf8(lineText);
            size_t start = 0;
            while (start <= cps.size()) {
                double width = 0;
                size_t end = start, lastSpace = std::string::npos;
                for (; end < cps.size(); ++end) {
                    auto g = glyphOf.find(cps[end]);
                    double adv = g != glyphOf.end() ? advanceOf(g->second) : text.fontHeight * 0.5;
                    if (text.wordWrap && text.multiline && width + adv > right - left - text.indent &&
                        end > start) {
                        if (lastSpace != std::string::npos && lastSpace > start)
                            end = lastSpace;
                        break;
                    }
                    if (cps[end] == ' ')
                        lastSpace = end;
                    width += adv;
                }
                double lineWidth = 0;
                for (size_t i = start; i < end; ++i) {
                    auto g = glyphOf.find(cps[i]);
                    lineWidth += g != glyphOf.end() ? advanceOf(g->second) : text.fontHeight * 0.5;
                }
                double x = left + (start == 0 ? text.indent : 0);
                if (text.align == 1)
                    x = right - lineWidth;
                else if (text.align == 2)
                    x = left + (right - left - lineWidth) / 2;
                for (size_t i = start; i < end; ++i) {
                    auto g = glyphOf.find(cps[i]);
                    if (g == glyphOf.end()) {
                        x += text.fontHeight * 0.5;
                        continue;
                    }
                    if (++glyphs > limits::kMaxGlyphsPerText)
                        break;
                    addGlyph(*shape, font->glyphs[g->second], scale, x, baseline, fill);
                    x += advanceOf(g->second);
                }
                baseline += lineHeight;
                if (end >= cps.size())
                    break;
                start = cps[end] == ' ' ? end + 1 : end;
            }
        }
    }
    return *texts_.emplace(&text, std::move(shape)).first->second;
}

void ScenePainter::paint(FrameRenderer& renderer, const std::vector<SceneNode>& nodes, const Matrix& toStage,
                         const ColorTransform& cx) {
    drawFrom(movie_);
    fields_.startFrame();
    layerWorkLeft_ = kMaxLayerWorkPerFrame;
    pendingFilters_.clear();
    recycleLayers();
    path_ = 0;
    paintList(renderer, nodes, toStage, cx, 0);
    filterPendingLayers(renderer.parallel(), renderer.threads());
    layerCache_.endFrame();
    // Script bitmaps the frame did not show are let go.
    std::erase_if(scriptImages_, [this](const auto& kept) { return kept.second.frame != frames_; });
    ++frames_;
}

void ScenePainter::drawFrom(const Movie& movie) {
    if (from_ == &movie)
        return;
    from_ = &movie;
    if (movieObserver_)
        movieObserver_(movie);
}

void ScenePainter::forgetTexts() {
    layerRenderers_.clear(); // their edges are keyed by addresses that may be freed with the texts
    layerCache_.clear();     // and so are the kept layers' looks
    fields_.clear();
    fileLooks_.clear();
    scriptTexts_.clear();
    texts_.clear();
    deviceTexts_.clear();
    statics_.clear();
    textsDropped_ = true;
}

void ScenePainter::paintList(FrameRenderer& r, const std::vector<SceneNode>& nodes, const Matrix& m,
                             const ColorTransform& cx, int nesting) {
    if (nesting > limits::kMaxSpriteNesting)
        return;
    std::vector<uint16_t> masks; // clip depths of the masks in force, innermost last
    for (const SceneNode& node : nodes) {
        while (!masks.empty() && node.depth > masks.back()) {
            r.popMask();
            masks.pop_back();
        }
        if (node.clipDepth > 0) {
            r.beginMask();
            ++maskContent_;
            paintNode(r, node, m, cx, nesting);
            --maskContent_;
            r.endMaskContent();
            masks.push_back(node.clipDepth);
            continue;
        }
        if (node.visible)
            paintNode(r, node, m, cx, nesting);
    }
    while (!masks.empty()) {
        r.popMask();
        masks.pop_back();
    }
}

void ScenePainter::paintNode(FrameRenderer& r, const SceneNode& node, const Matrix& parent,
                             const ColorTransform& parentCx, int nesting) {
    // A script mask: the node is seen where the mask's shapes cover. Inside a mask's own coverage
    // masks are not followed (the coverage is all there is of it).
    if (node.scriptMask && maskContent_ == 0) {
        r.beginMask();
        ++maskContent_;
        paintPlaced(r, *node.scriptMask, parent, {}, nesting);
        --maskContent_;
        r.endMaskContent();
        paintPlaced(r, node, parent, parentCx, nesting);
        r.popMask();
        return;
    }
    paintPlaced(r, node, parent, parentCx, nesting);
}

void ScenePainter::paintPlaced(FrameRenderer& r, const SceneNode& node, const Matrix& parent,
                               const ColorTransform& parentCx, int nesting) {
    // The node's place in the tree while it is drawn (the layer cache knows instances by it).
    struct Place {
        uint64_t& path;
        uint64_t parent;
        ~Place() { path = parent; }
    } place{path_, path_};
    path_ = layerPath(place.parent, node);
    const Matrix m = parent * node.matrix;
    const ColorTransform cx = parentCx * node.colorTransform;
    const BlendMode mode = blendModeFromByte(node.blendMode);
    const bool apart = !node.filters.empty() || mode != BlendMode::Normal || node.cacheAsBitmap;
    if (apart && maskContent_ == 0 && layerDepth_ < kMaxLayerNesting) {
        // Alpha and erase change the layer they are drawn in; with none around them there is nothing
        // for them to change.
        if ((mode == BlendMode::Alpha || mode == BlendMode::Erase) && layerDepth_ == 0)
            return;
        if (paintLayer(r, node, m, cx, nesting))
            return;
    }
    paintContent(r, node, m, cx, nesting);
}

const ShapeData& ScenePainter::unitSquare() {
    if (unitSquare_.paths.empty()) {
        ShapeData& s = unitSquare_;
        s.bounds = s.edgeBounds = {0, kUnitSquare, 0, kUnitSquare};
        Path p;
        p.fill1 = solidFillFor(s, RGBA{255, 255, 255, 255});
        p.start = {0, 0};
        for (TwipPoint to : {TwipPoint{kUnitSquare, 0}, TwipPoint{kUnitSquare, kUnitSquare},
                             TwipPoint{0, kUnitSquare}, TwipPoint{0, 0}})
            p.edges.push_back(Edge({}, to));
        s.paths.push_back(std::move(p));
    }
    return unitSquare_;
}

void ScenePainter::paintContent(FrameRenderer& r, const SceneNode& node, const Matrix& m,
                                const ColorTransform& cx, int nesting) {
    // The unit square stretched over a box of the node's space.
    auto over = [&](double x0, double y0, double x1, double y1) {
        return m * Matrix::translate(x0, y0) *
               Matrix::scale((x1 - x0) / kUnitSquare, (y1 - y0) / kUnitSquare);
    };
    // A scroll window: the content is seen through a rectangle of the node's space at its origin,
    // moved by the window's own origin.
    const Rect* window = node.scrollRect && node.scrollRect->width() > 0 && node.scrollRect->height() > 0
                             ? &*node.scrollRect
                             : nullptr;
    const bool clipped = window && maskContent_ == 0;
    if (clipped) {
        r.beginMask();
        r.addShape(unitSquare(), over(0, 0, window->width(), window->height()), {});
        r.endMaskContent();
    }
    // An opaque background: its colour fills the node's bounds (the window's, with one) behind it.
    if (node.opaqueBackground) {
        const Bounds b = nodeBounds(node);
        if (!b.empty() && b.xmax > b.xmin && b.ymax > b.ymin) {
            const uint32_t rgb = *node.opaqueBackground;
            const ColorTransform colour{
                0, 0, 0, 256, int32_t(rgb >> 16 & 0xFF), int32_t(rgb >> 8 & 0xFF), int32_t(rgb & 0xFF), 0};
            r.addShape(unitSquare(), over(b.xmin, b.ymin, b.xmax, b.ymax), cx * colour);
        }
    }
    const Matrix scrolled = window ? m * Matrix::translate(-window->xmin, -window->ymin) : m;
    paintOwnContent(r, node, scrolled, cx, nesting);
    if (clipped)
        r.popMask();
}

void ScenePainter::paintOwnContent(FrameRenderer& r, const SceneNode& node, const Matrix& m,
                                   const ColorTransform& cx, int nesting) {
    const Character* c = node.character;
    drawFrom(node.movie ? *node.movie : movie_);
    if (node.drawing) {
        std::vector<std::shared_ptr<const QImage>> fills;
        fills.reserve(node.drawingBitmaps.size());
        for (const auto& b : node.drawingBitmaps)
            fills.push_back(scriptImage(b));
        r.addDrawnShape(*node.drawing, node.drawingVersion, m, cx, fills);
    }
    if (node.bitmap)
        r.addImage(scriptImage(node.bitmap), m, cx, node.bitmapSmoothing);
    if (!c) {
        paintList(r, node.children, m, cx, nesting + 1);
        return;
    }
    switch (c->kind) {
    case CharacterKind::Shape:
        r.addShape(static_cast<const ShapeCharacter*>(c)->shape, m, cx);
        break;
    case CharacterKind::Morph:
        r.addMorph(static_cast<const MorphCharacter*>(c)->morph, node.ratio, m, cx);
        break;
    case CharacterKind::Text: {
        const auto* text = static_cast<const TextCharacter*>(c);
        statics_.paint(r, *text, textShape(*text), fonts(), m, cx);
        break;
    }
    case CharacterKind::EditText: {
        if (const TextFieldLook* look = node.textField.get()) {
            fields_.paint(r, *look, fonts(), m, cx);
            break;
        }
        const auto* text = static_cast<const EditTextCharacter*>(c);
        if (node.text && (!text->hasText || *node.text != text->initialText)) {
            text = &scriptText(*text, *node.text);
            if (textsDropped_) {
                // The renderers key their edges by the addresses of the shapes just freed.
                r.dropCachedMeshes();
                for (auto& layerRenderer : layerRenderers_)
                    layerRenderer->dropCachedMeshes();
                textsDropped_ = false;
            }
        }
        const FontCharacter* font = text->hasFont ? fonts().get<FontCharacter>(text->fontId) : nullptr;
        const bool fitted = text->renderSettings && text->renderSettings->gridFit;
        const bool outlines4 = text->useOutlines && font && font->fontVersion == 4;
        if (text->html || text->border || fitted || outlines4) {
            // HTML text: runs of their own colours, sizes and styles, paragraphs aligned; a border
            // around a white box; glyphs fitted to the pixel grid; DefineFont4's outlines.
            fields_.paint(r, fileLook(*text, font), fonts(), m, cx);
            break;
        }
        if (text->useOutlines && font && !font->glyphs.empty())
            r.addShape(editTextShape(*text), m * glyphUnitsToTwips(), cx);
        else
            paintDeviceText(r, *text, m, cx);
        break;
    }
    case CharacterKind::Sprite:
    case CharacterKind::Button:
        paintList(r, node.children, m, cx, nesting + 1);
        break;
    case CharacterKind::Video:
        if (node.video) {
            // The picture fills the object's size (a NetStream's pictures may be of any size).
            const auto* v = static_cast<const VideoCharacter*>(c);
            Matrix fit = m;
            if (v->width > 0 && v->height > 0 && node.video->width > 0 && node.video->height > 0 &&
                (v->width != node.video->width || v->height != node.video->height))
                fit = m * Matrix::scale(double(v->width) / node.video->width,
                                        double(v->height) / node.video->height);
            r.addImage(videoImage(node.video), fit, cx, v->smoothing);
        }
        break;
    default:
        break; // bitmaps, fonts and sounds are not drawn by themselves
    }
}

std::shared_ptr<const QImage> ScenePainter::scriptImage(const std::shared_ptr<const PixelBitmap>& bitmap) {
    if (!bitmap)
        return nullptr;
    // Copied again only when the script changed it (its version moved on).
    auto it = scriptImages_.find(bitmap.get());
    if (it != scriptImages_.end() && it->second.bitmap == bitmap && it->second.version == bitmap->version) {
        it->second.frame = frames_;
        return it->second.image;
    }
    ScriptImage& kept = scriptImages_[bitmap.get()];
    kept = {bitmap, bitmap->version, bitmapImage(*bitmap), frames_};
    return kept.image;
}

std::shared_ptr<const QImage>
ScenePainter::videoImage(const std::shared_ptr<const video::VideoPicture>& picture) {
    // The image reads the picture's pixels where they are, and holds the picture while it lives.
    constexpr size_t kMaxVideoImages = 16;
    auto it = videoImages_.find(picture.get());
    if (it != videoImages_.end() && it->second.picture == picture)
        return it->second.image;
    if (videoImages_.size() >= kMaxVideoImages)
        videoImages_.clear();
    auto* held = new std::shared_ptr<const video::VideoPicture>(picture);
    auto image = std::make_shared<const QImage>(
        reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width, picture->height,
        qsizetype(picture->width) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* p) { delete static_cast<std::shared_ptr<const video::VideoPicture>*>(p); }, held);
    videoImages_[picture.get()] = {picture, image};
    return image;
}

const EditTextCharacter& ScenePainter::scriptText(const EditTextCharacter& text, const std::string& shown) {
    constexpr size_t kMaxScriptTexts = 1024;
    auto key = std::make_pair(static_cast<const void*>(&text), shown.substr(0, limits::kMaxStringBytes));
    auto it = scriptTexts_.find(key);
    if (it != scriptTexts_.end())
        return *it->second;
    if (scriptTexts_.size() >= kMaxScriptTexts) {
        // A counter that changes every frame: start the copies and the caches over.
        scriptTexts_.clear();
        fileLooks_.clear();
        texts_.clear();
        deviceTexts_.clear();
        textsDropped_ = true;
    }
    auto copy = std::make_unique<EditTextCharacter>(text);
    copy->initialText = key.second;
    copy->hasText = true;
    return *scriptTexts_.emplace(std::move(key), std::move(copy)).first->second;
}

const TextFieldLook& ScenePainter::fileLook(const EditTextCharacter& text, const FontCharacter* font) {
    auto it = fileLooks_.find(&text);
    if (it != fileLooks_.end())
        return *it->second;
    auto look = std::make_shared<TextFieldLook>(
        fieldLookOf(text, font, text.hasText ? text.initialText : std::string()));
    // Counted down, so these versions stay apart from those of the looks scripts change.
    look->version = --fileVersion_;
    return *fileLooks_.emplace(&text, std::move(look)).first->second;
}

void ScenePainter::paintDeviceText(FrameRenderer& r, const EditTextCharacter& text, const Matrix& m,
                                   const ColorTransform& cx) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return; // fonts need the GUI application (spoolmar-render starts the offscreen one)
    std::vector<std::string> lines = editTextLines(text);
    if (lines.size() == 1 && lines[0].empty())
        return;
    const Matrix toPixels = r.stageToPixels() * m;
    double scale = std::sqrt(std::abs(toPixels.determinant())) * 20; // output pixels per stage pixel
    if (!std::isfinite(scale) || scale <= 0)
        return;
    const double wTwips = text.bounds.width(), hTwips = text.bounds.height();
    if (wTwips <= 0 || hTwips <= 0)
        return;
    scale = std::min(scale, kMaxDeviceTextPixels / std::max(wTwips, hTwips) * 20);
    DeviceText& cached = deviceTexts_[&text];
    if (!cached.image || cached.scale <= 0 || scale / cached.scale > kRescale ||
        cached.scale / scale > kRescale) {
        int w = std::max(1, static_cast<int>(std::ceil(wTwips / 20 * scale)));
        int h = std::max(1, static_cast<int>(std::ceil(hTwips / 20 * scale)));
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(text.fontHeight / 20.0 * scale))));
        // The font's name picks the device family (see device_fonts.h), its style the face.
        const FontCharacter* named = text.hasFont ? fonts().get<FontCharacter>(text.fontId) : nullptr;
        font.setFamilies(deviceFamilies(named ? named->name : std::string()));
        if (named) {
            font.setBold(named->bold);
            font.setItalic(named->italic);
        }
        p.setFont(font);
        p.setPen(QColor(text.textColor.r, text.textColor.g, text.textColor.b, text.textColor.a));
        const double gutter = kGutter / 20 * scale;
        QRectF area(gutter + text.leftMargin / 20.0 * scale, gutter,
                    w - 2 * gutter - (text.leftMargin + text.rightMargin) / 20.0 * scale, h - 2 * gutter);
        int flags = text.align == 1 ? Qt::AlignRight : text.align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        if (text.wordWrap && text.multiline)
            flags |= Qt::TextWordWrap;
        QStringList qlines;
        for (const std::string& l : lines)
            qlines << QString::fromStdString(l);
        p.drawText(area, flags | Qt::AlignTop, qlines.join('\n'));
        if (text.border) {
            p.setPen(Qt::black);
            p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
        }
        p.end();
        cached.scale = scale;
        cached.image = std::make_shared<const QImage>(std::move(image));
    }
    const double s = 1.0 / cached.scale;
    r.addImage(cached.image, m * Matrix::translate(text.bounds.xmin, text.bounds.ymin) * Matrix::scale(s, s),
               cx, true);
}

} // namespace spoolmar
