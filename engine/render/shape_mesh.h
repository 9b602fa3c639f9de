// A shape's edges as the renderer draws them, built once per character (and per ratio for morphs)
// in twips: fill paths carrying a style on each side for the compound rasterizer, and line paths
// per line style, joined where one edge run continues the last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/shape.h"

namespace spoolmar {

struct MeshFillPath {
    int32_t left = -1, right = -1; // 0-based fill style index, -1 none
    Point start;
    uint32_t firstEdge = 0, edgeCount = 0;
};

struct MeshLinePath {
    uint32_t style = 0; // 0-based line style index
    Point start;
    uint32_t firstEdge = 0, edgeCount = 0;
    bool closed = false; // ends where it starts: drawn with a join there instead of two caps
};

// Bounds of points in twips, control points included (so they enclose the curves).
struct Bounds {
    double xmin = 0, ymin = 0, xmax = -1, ymax = -1;
    bool empty() const { return xmax < xmin || ymax < ymin; }
    void add(Point p);
    void add(const Bounds& b);
    Bounds transformed(const Matrix& m) const;
};

class ShapeMesh {
public:
    // Builds from a shape; style indices out of range are dropped (the edge keeps its other side).
    static std::shared_ptr<const ShapeMesh> build(const ShapeData& shape);

    const std::vector<FillStyle>& fills() const { return m_fills; }
    const std::vector<LineStyle>& lines() const { return m_lines; }
    const std::vector<Edge>& edges() const { return m_edges; }
    const std::vector<MeshFillPath>& fillPaths() const { return m_fillPaths; }
    const std::vector<MeshLinePath>& linePaths() const { return m_linePaths; }
    // Bounds of the fill edges; of the line edges without their widths.
    const Bounds& fillBounds() const { return m_fillBounds; }
    const Bounds& lineBounds() const { return m_lineBounds; }
    // The widest line in twips (0 when there are only hairlines or no lines).
    double maxLineWidth() const { return m_maxLineWidth; }
    size_t edgeCount() const { return m_edges.size(); }
    size_t curveCount() const { return m_curveCount; }
    // The sum over its curves of the square root of |p0 - 2 p1 + p2| in twips (how far each bends):
    // a curve is flattened into about the square root of its bend in pixels lines, so this bounds
    // what flattening the whole shape costs at any scale.
    double sumSqrtCurveDeviation() const { return m_sumSqrtCurveDeviation; }
    // The one fill style every fill path uses (on one side or both), or -1 when they use several.
    int32_t singleFill() const { return m_singleFill; }
    // DefineShape4's flag: fills by the non-zero winding rule instead of even-odd.
    bool windingRule() const { return m_windingRule; }

private:
    std::vector<FillStyle> m_fills;
    std::vector<LineStyle> m_lines;
    std::vector<Edge> m_edges;
    std::vector<MeshFillPath> m_fillPaths;
    std::vector<MeshLinePath> m_linePaths;
    Bounds m_fillBounds, m_lineBounds;
    double m_maxLineWidth = 0;
    size_t m_curveCount = 0;
    double m_sumSqrtCurveDeviation = 0;
    int32_t m_singleFill = -1;
    bool m_windingRule = false;
};

// The shape of a morph at ratio/65535 between its start and end (edges and styles interpolated).
// Paths or styles that do not pair up are taken from the start shape.
ShapeData interpolateMorph(const MorphShapeData& morph, uint16_t ratio);

} // namespace spoolmar
