// The drawing API of clips (clear, lineStyle, beginFill, beginGradientFill, endFill, moveTo, lineTo,
// curveTo): what scripts draw into a clip becomes a shape the scene draws under its children.
#pragma once

#include "engine/script/script_parts.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace spoolmar::script {

class DrawingApi : public ClipDrawing {
public:
    // Edges one clip's drawing may hold.
    static constexpr std::size_t kMaxDrawingEdges = 200000;

    explicit DrawingApi(ScriptParts& parts) : parts_(parts) {}

    // What scripts drew into a clip, and its version (changes with each change); null when nothing.
    std::shared_ptr<const ShapeData> drawingOf(InstanceId clip, std::uint32_t* version) const;
    // The bounds of what was drawn into a clip (twips); null when nothing.
    const Rect* boundsOf(InstanceId clip) const;
    // True when a script used the drawing methods on the clip (drawn clips take the mouse as clips).
    bool holds(InstanceId clip) const { return drawings_.count(clip) != 0; }
    void forget(InstanceId clip) { drawings_.erase(clip); }
    void clear() { drawings_.clear(); }

    void drawClear(ClipId clip) override;
    void drawLineStyle(ClipId clip, double width, std::uint32_t rgb, double alpha) override;
    void drawBeginFill(ClipId clip, std::uint32_t rgb, double alpha) override;
    void drawBeginGradientFill(ClipId clip, const GradientFillStyle& style) override;
    void drawBeginBitmapFill(ClipId clip, std::shared_ptr<const PixelBitmap> bitmap, const Matrix& m,
                             bool repeat, bool smooth) override;
    // The BitmapData the clip's bitmap fills show, by the fills' bitmap ids; empty when none.
    std::vector<std::shared_ptr<const PixelBitmap>> fillBitmapsOf(InstanceId clip) const;
    void drawEndFill(ClipId clip) override;
    void drawMoveTo(ClipId clip, double x, double y) override;
    void drawLineTo(ClipId clip, double x, double y) override;
    void drawCurveTo(ClipId clip, double cx, double cy, double x, double y) override;

private:
    struct Drawing {
        std::shared_ptr<ShapeData> shape = std::make_shared<ShapeData>();
        std::uint32_t fill = 0, line = 0; // current styles (1-based, 0 none)
        Point pen, fillStart;
        bool pathOpen = false, hasBounds = false;
        std::size_t edges = 0;
        std::uint32_t version = 0;
        // The bitmaps of its bitmap fills: a fill's bitmap id is its index here.
        std::vector<std::shared_ptr<const PixelBitmap>> bitmaps;
        std::unordered_map<const PixelBitmap*, std::uint16_t> bitmapIndex;
    };
    Drawing* drawing(ClipId clip);
    void startPath(Drawing& d);
    void addEdge(Drawing& d, const Edge& e);
    void closeFill(Drawing& d);
    void touched(Drawing& d);

    ScriptParts& parts_;
    std::unordered_map<InstanceId, Drawing> drawings_;
    std::uint32_t drawVersion_ = 0;
};

} // namespace spoolmar::script
