// Draws a scene tree through a FrameRenderer: shapes, morphs at their ratio, static texts as their
// glyph shapes, edit texts (embedded glyphs, or a system font through QPainter), sprites and button
// states with their matrices and colour transforms composed, videos' pictures as bitmaps, and
// clip-depth masks, script masks, opaque backgrounds and scroll windows. Instances with filters, a blend mode
// or bitmap caching are drawn apart into layers, filtered and composited; their layers are kept from frame to
// frame while what they show stays the same (layer_cache.h).
#pragma once

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/model/movie.h"
#include "engine/render/field_painter.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/layer_cache.h"
#include "engine/render/layer_filters.h"
#include "engine/render/static_text_painter.h"
#include "engine/scene/scene.h"

namespace spoolmar {

class ScenePainter {
public:
    // The movie must outlive the painter; its characters' addresses key the renderer's caches.
    explicit ScenePainter(const Movie& movie);

    // Adds the nodes (one display list, in depth order) to the frame begun on `renderer`.
    void paint(FrameRenderer& renderer, const std::vector<SceneNode>& nodes, const Matrix& toStage = {},
               const ColorTransform& cx = {});

    // Called before nodes of another movie than the last drawn one are added (and when a paint starts
    // over with the painter's own), so the renderer's bitmap lookup can follow the movie being drawn.
    void setMovieObserver(std::function<void(const Movie& movie)> observer) {
        movieObserver_ = std::move(observer);
    }
    // Forgets the text layouts kept by character address (a movie they came from was let go).
    void forgetTexts();

    // The glyph shapes of a static text laid out in the text's own space, in glyph units (its matrix
    // and glyphUnitsToTwips() not applied).
    const ShapeData& textShape(const TextCharacter& text);
    // An edit text's initial text laid out with its embedded font; empty when the font has no glyphs.
    const ShapeData& editTextShape(const EditTextCharacter& text);

private:
    void paintList(FrameRenderer& r, const std::vector<SceneNode>& nodes, const Matrix& m,
                   const ColorTransform& cx, int nesting);
    // The node seen through its script mask, if it has one.
    void paintNode(FrameRenderer& r, const SceneNode& node, const Matrix& m, const ColorTransform& cx,
                   int nesting);
    // The node itself, apart into a layer or directly.
    void paintPlaced(FrameRenderer& r, const SceneNode& node, const Matrix& m, const ColorTransform& cx,
                     int nesting);
    // What the node shows, with its matrix and colour transform already composed into m and cx.
    void paintContent(FrameRenderer& r, const SceneNode& node, const Matrix& m, const ColorTransform& cx,
                      int nesting);
    // The node's character, bitmap, drawing and children (paintContent adds its scroll window and
    // opaque background around them).
    void paintOwnContent(FrameRenderer& r, const SceneNode& node, const Matrix& m, const ColorTransform& cx,
                         int nesting);
    // A white square kUnitSquare twips a side, stretched to draw backgrounds and scroll windows.
    static constexpr int32_t kUnitSquare = 1024;
    const ShapeData& unitSquare();
    ShapeData unitSquare_;
    // The node drawn apart into a layer, filtered and composited with its blend mode; false when it
    // cannot be (too large), and it should be drawn directly.
    bool paintLayer(FrameRenderer& r, const SceneNode& node, const Matrix& m, const ColorTransform& cx,
                    int nesting);
    // The outermost layers' colour transforms and filters, applied once the frame's nodes are added.
    struct PendingFilter {
        std::shared_ptr<PixelLayer> layer;
        ColorTransform cx;
        FilterList filters;
        FilterSpace space;
        PixelBox content; // where the layer's drawn pixels lie
        PixelBox within;  // what the layer is kept to (empty: all it grows to)
        uint64_t work = 0;
    };
    // Layers are made by the painter, and their buffers reused once the renderer lets them go. A layer
    // made is not cleared: FrameRenderer::finishLayer() clears it as it draws.
    std::shared_ptr<PixelLayer> makeLayer(const PixelBox& box);
    void recycleLayers();
    std::vector<std::shared_ptr<PixelLayer>> madeLayers_; // this frame's
    std::vector<std::vector<uint32_t>> spareLayers_;      // last frame's, free
    std::vector<PendingFilter> pendingFilters_;
    LayerCache layerCache_;
    uint64_t path_ = 0; // layerPath() of the node being drawn
    void filterPendingLayers(const ParallelFor& parallel, int threads);
    void paintDeviceText(FrameRenderer& r, const EditTextCharacter& text, const Matrix& m,
                         const ColorTransform& cx);

    // An edit text showing what a script set: a copy of the character with that text (kept, so the
    // caches keyed by character address stay right; dropped all together with those caches).
    const EditTextCharacter& scriptText(const EditTextCharacter& text, const std::string& shown);

    // A video picture as an image for the renderer (its pixels shared, not copied).
    std::shared_ptr<const QImage> videoImage(const std::shared_ptr<const video::VideoPicture>& picture);
    struct VideoImage {
        std::shared_ptr<const video::VideoPicture> picture;
        std::shared_ptr<const QImage> image;
    };
    std::unordered_map<const void*, VideoImage> videoImages_; // the pictures drawn last

    // A script's bitmap (attached, or filling a drawing) as an image, kept while its version holds.
    std::shared_ptr<const QImage> scriptImage(const std::shared_ptr<const PixelBitmap>& bitmap);
    struct ScriptImage {
        std::shared_ptr<const PixelBitmap> bitmap; // held, so its address names no other bitmap
        uint32_t version = 0;
        std::shared_ptr<const QImage> image;
        uint64_t frame = 0; // the last frame that showed it
    };
    std::unordered_map<const PixelBitmap*, ScriptImage> scriptImages_;
    uint64_t frames_ = 0; // frames painted

    void drawFrom(const Movie& movie);
    const Movie& fonts() const { return *from_; }

    // Renderers of the layers being drawn, one per layer nesting level; layerDepth_ levels are in use.
    std::vector<std::unique_ptr<FrameRenderer>> layerRenderers_;
    int layerDepth_ = 0;
    int maskContent_ = 0;        // > 0 while drawing a mask's coverage: its instances are drawn directly
    uint64_t layerWorkLeft_ = 0; // of the frame's layer budget, in pixel passes

    const Movie& movie_;
    const Movie* from_ = &movie_; // the movie of the nodes being drawn
    std::function<void(const Movie&)> movieObserver_;
    std::map<std::pair<const void*, std::string>, std::unique_ptr<EditTextCharacter>> scriptTexts_;
    bool textsDropped_ = false; // text shapes were freed: the renderer's edges of them must go too
    std::unordered_map<const void*, std::unique_ptr<ShapeData>> texts_;
    struct DeviceText {
        double scale = 0;
        std::shared_ptr<const QImage> image;
    };
    std::unordered_map<const void*, DeviceText> deviceTexts_;
    StaticTextPainter statics_; // static texts fitted to the grid or with edges of their own
    FieldPainter fields_;       // fields whose looks scripts changed, HTML and bordered fields
    // HTML and bordered fields' looks as their characters (or the copies showing scripts' text)
    // define them.
    const TextFieldLook& fileLook(const EditTextCharacter& text, const FontCharacter* font);
    std::unordered_map<const EditTextCharacter*, std::shared_ptr<const TextFieldLook>> fileLooks_;
    uint32_t fileVersion_ = 0;
};

// The text of an edit text's initial value as lines of plain text (HTML tags dropped, entities and
// line breaks understood).
std::vector<std::string> editTextLines(const EditTextCharacter& text);

} // namespace spoolmar
