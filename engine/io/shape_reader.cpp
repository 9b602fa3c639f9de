// DefineShape 1-4 and DefineMorphShape 1-2: styles, edge records, new-styles records, morph pairing.
#include <algorithm>
#include <string>

#include "engine/io/read_limits.h"
#include "engine/io/tag_readers.h"

namespace spoolmar::tags {

namespace {

std::string tagName(TagCode code) {
    switch (code) {
    case TagCode::DefineShape:
        return "DefineShape";
    case TagCode::DefineShape2:
        return "DefineShape2";
    case TagCode::DefineShape3:
        return "DefineShape3";
    case TagCode::DefineShape4:
        return "DefineShape4";
    case TagCode::DefineMorphShape:
        return "DefineMorphShape";
    default:
        return "DefineMorphShape2";
    }
}

int shapeVersionOf(TagCode code) {
    switch (code) {
    case TagCode::DefineShape2:
        return 2;
    case TagCode::DefineShape3:
        return 3;
    case TagCode::DefineShape4:
        return 4;
    default:
        return 1;
    }
}

bool knownFillType(uint8_t t) {
    return t == 0x00 || t == 0x10 || t == 0x12 || t == 0x13 || (t >= 0x40 && t <= 0x43);
}

size_t readCount(BitReader& r, bool extended) {
    size_t n = r.u8();
    if (n == 0xFF && extended)
        n = r.u16();
    return n;
}

void readGradientHead(BitReader& r, Gradient& g, size_t& count) {
    uint8_t head = r.u8();
    uint8_t spread = head >> 6, interp = (head >> 4) & 3;
    g.spread = spread <= 2 ? SpreadMode(spread) : SpreadMode::Pad;
    g.interpolation = interp <= 1 ? InterpolationMode(interp) : InterpolationMode::Normal;
    count = std::min<size_t>(head & 0x0F, limits::kMaxGradientRecords);
}

// One FILLSTYLE of a DefineShape of `version` (colours RGB before 3).
bool readFillStyle(BitReader& r, int version, FillStyle& f, std::string& error) {
    uint8_t type = r.u8();
    if (!knownFillType(type)) {
        if (!r.failed())
            error = "unknown fill style type " + std::to_string(type);
        return false;
    }
    f.type = FillType(type);
    if (f.type == FillType::Solid) {
        f.color = version >= 3 ? r.rgba() : r.rgb();
    } else if (isGradient(f.type)) {
        f.matrix = r.matrix();
        size_t count = 0;
        readGradientHead(r, f.gradient, count);
        f.gradient.records.resize(count);
        for (auto& rec : f.gradient.records) {
            rec.ratio = r.u8();
            rec.color = version >= 3 ? r.rgba() : r.rgb();
        }
        if (f.type == FillType::FocalRadialGradient)
            f.gradient.focalPoint = std::clamp(r.fixed8(), -1.0, 1.0);
    } else {
        f.bitmapId = r.u16();
        f.matrix = r.matrix();
    }
    return !r.failed();
}

void readLineStyle2Flags(BitReader& r, LineStyle& l) {
    uint8_t startCap = uint8_t(r.ub(2)), join = uint8_t(r.ub(2));
    l.hasFill = r.flag();
    l.noHScale = r.flag();
    l.noVScale = r.flag();
    l.pixelHinting = r.flag();
    r.ub(5);
    l.noClose = r.flag();
    uint8_t endCap = uint8_t(r.ub(2));
    l.startCap = startCap <= 2 ? CapStyle(startCap) : CapStyle::Round;
    l.endCap = endCap <= 2 ? CapStyle(endCap) : CapStyle::Round;
    l.join = join <= 2 ? JoinStyle(join) : JoinStyle::Round;
    if (l.join == JoinStyle::Miter)
        l.miterLimit = r.u16() / 256.0;
}

bool readLineStyle(BitReader& r, int version, LineStyle& l, std::string& error) {
    l.width = r.u16();
    if (version < 4) {
        l.color = version >= 3 ? r.rgba() : r.rgb();
        return !r.failed();
    }
    readLineStyle2Flags(r, l);
    if (l.hasFill) {
        if (!readFillStyle(r, version, l.fill, error))
            return false;
        if (l.fill.type == FillType::Solid)
            l.color = l.fill.color;
    } else {
        l.color = r.rgba();
    }
    return !r.failed();
}

// FILLSTYLEARRAY and LINESTYLEARRAY, appended to the shape's flat tables.
bool readStyleArrays(BitReader& r, int version, ShapeData& s, std::string& error) {
    size_t fills = readCount(r, version >= 2);
    if (s.fills.size() + fills > limits::kMaxStylesPerShape) {
        error = "more fill styles than " + std::to_string(limits::kMaxStylesPerShape);
        return false;
    }
    // Every style takes at least one byte: a count beyond the bytes left is a lie, not an allocation.
    if (fills > r.remaining()) {
        r.fail();
        return false;
    }
    for (size_t i = 0; i < fills; ++i) {
        FillStyle f;
        if (!readFillStyle(r, version, f, error))
            return false;
        s.fills.push_back(std::move(f));
    }
    size_t lines = readCount(r, version >= 2);
    if (s.lines.size() + lines > limits::kMaxStylesPerShape) {
        error = "more line styles than " + std::to_string(limits::kMaxStylesPerShape);
        return false;
    }
    if (lines > r.remaining()) {
        r.fail();
        return false;
    }
    for (size_t i = 0; i < lines; ++i) {
        LineStyle l;
        if (!readLineStyle(r, version, l, error))
            return false;
        s.lines.push_back(std::move(l));
    }
    return true;
}

// How style arrays met inside the records (new-styles records) are read.
struct StyleSource {
    int version = 1;         // DefineShape version for style arrays, 0: no new-styles records allowed
    bool singleFill = false; // glyphs: every fill index means the glyph's one fill
};

// Shape records up to the end record, into paths of `s`. Style indices are made 1-based into the flat
// tables of `s` (offset for new-styles records); out-of-range indices become 0 (none).
bool readRecords(BitReader& r, ShapeData& s, const StyleSource& src, std::string& error) {
    int fillBits = int(r.ub(4)), lineBits = int(r.ub(4));
    size_t fillBase = 0, lineBase = 0;
    size_t fillCount = s.fills.size(), lineCount = s.lines.size();
    int32_t x = 0, y = 0;
    Path path;
    size_t edges = 0;
    // A path keeps its edge records as the file holds them: from the bit its first starts at to the
    // bit its last ends at.
    const std::span<const uint8_t> bytes = r.bytes();
    size_t firstBit = 0;
    uint32_t pathEdges = 0;
    size_t endAt = 0; // where the records read so far end
    // At the record after the path's last edge (which starts at `endBit`), standing where it ends.
    auto closePath = [&](size_t endBit, TwipPoint pathEnd) {
        if (pathEdges) {
            const size_t from = firstBit / 8, to = (endBit + 7) / 8;
            path.edges.assignRecords(bytes.subspan(from, to - from), uint8_t(firstBit % 8), pathEdges,
                                     path.start, pathEnd);
            pathEdges = 0;
            s.paths.push_back(std::move(path));
        }
        path = Path{path.fill0, path.fill1, path.line, {x, y}, {}};
    };
    auto resolve = [](uint32_t index, size_t base, size_t count, bool single) -> uint32_t {
        if (index == 0)
            return 0;
        if (single)
            return 1;
        return index <= count ? uint32_t(base + index) : 0;
    };
    path.start = {0, 0};
    for (;;) {
        if (r.failed())
            return false;
        const size_t recordBit = r.bitPosition();
        endAt = recordBit;
        // Type flag, then either five style-change flags or the straight flag and four bits of size.
        uint32_t head = r.ub(6);
        if (!(head & 0x20)) {
            uint32_t flags = head & 0x1F;
            if (flags == 0)
                break;
            bool newStyles = flags & 0x10, hasLine = flags & 0x08, hasFill1 = flags & 0x04,
                 hasFill0 = flags & 0x02, hasMove = flags & 0x01;
            const TwipPoint pathEnd{x, y};
            if (hasMove) {
                int n = int(r.ub(5));
                x = r.sb(n);
                y = r.sb(n);
            }
            uint32_t f0 = hasFill0 ? r.ub(fillBits) : 0;
            uint32_t f1 = hasFill1 ? r.ub(fillBits) : 0;
            uint32_t ln = hasLine ? r.ub(lineBits) : 0;
            closePath(recordBit, pathEnd);
            if (newStyles) {
                if (src.version < 2) {
                    error = "a new-styles record where the format allows none";
                    return false;
                }
                fillBase = s.fills.size();
                lineBase = s.lines.size();
                if (!readStyleArrays(r, src.version, s, error))
                    return false;
                fillCount = s.fills.size() - fillBase;
                lineCount = s.lines.size() - lineBase;
                fillBits = int(r.ub(4));
                lineBits = int(r.ub(4));
            }
            if (hasFill0 || newStyles)
                path.fill0 = resolve(f0, fillBase, fillCount, src.singleFill);
            if (hasFill1 || newStyles)
                path.fill1 = resolve(f1, fillBase, fillCount, src.singleFill);
            if (hasLine || newStyles)
                path.line = resolve(ln, lineBase, lineCount, false);
            path.start = {x, y};
            continue;
        }
        bool straight = head & 0x10;
        int n = int(head & 0x0F) + 2;
        if (!straight && r.has(4 * n)) {
            int32_t cx = x + r.sbUnchecked(n), cy = y + r.sbUnchecked(n);
            x = cx + r.sbUnchecked(n);
            y = cy + r.sbUnchecked(n);
        } else if (straight) {
            int32_t dx = 0, dy = 0;
            if (r.flag()) {
                dx = r.sb(n);
                dy = r.sb(n);
            } else if (r.flag()) {
                dy = r.sb(n);
            } else {
                dx = r.sb(n);
            }
            x += dx;
            y += dy;
        } else {
            int32_t cx = x + r.sb(n), cy = y + r.sb(n);
            x = cx + r.sb(n);
            y = cy + r.sb(n);
        }
        if (++edges > limits::kMaxEdgesPerShape) {
            error = "more edges than " + std::to_string(limits::kMaxEdgesPerShape);
            return false;
        }
        if (pathEdges++ == 0)
            firstBit = recordBit;
    }
    closePath(endAt, {x, y});
    s.paths.shrink_to_fit(); // kept as long as the movie: no room left from growing
    return !r.failed();
}

} // namespace

ReadResult<std::shared_ptr<ShapeCharacter>> readShape(Body body, TagCode code) {
    BitReader r(body);
    auto c = std::make_shared<ShapeCharacter>();
    c->tagCode = uint16_t(code);
    c->shapeVersion = shapeVersionOf(code);
    c->id = r.u16();
    ShapeData& s = c->shape;
    s.bounds = r.rect();
    s.edgeBounds = s.bounds;
    if (c->shapeVersion == 4) {
        s.edgeBounds = r.rect();
        r.ub(5);
        s.usesFillWindingRule = r.flag();
        s.usesNonScalingStrokes = r.flag();
        s.usesScalingStrokes = r.flag();
    }
    std::string error;
    if (readStyleArrays(r, c->shapeVersion, s, error) && readRecords(r, s, {c->shapeVersion, false}, error))
        return c;
    if (error.empty())
        error = "runs past the end of its tag";
    return ReadError{tagName(code) + " " + std::to_string(c->id) + ": " + error};
}

bool readGlyphShape(BitReader& r, ShapeData& out, std::string& error) {
    FillStyle black;
    black.color = {0, 0, 0, 255};
    out.fills = {black};
    if (readRecords(r, out, {0, true}, error))
        return true;
    if (error.empty())
        error = "runs past the end of its glyph";
    return false;
}

namespace {

struct MorphStyles {
    std::vector<FillStyle> startFills, endFills;
    std::vector<LineStyle> startLines, endLines;
};

bool readMorphFill(BitReader& r, int version, FillStyle& s, FillStyle& e, std::string& error) {
    uint8_t type = r.u8();
    if (!knownFillType(type)) {
        if (!r.failed())
            error = "unknown fill style type " + std::to_string(type);
        return false;
    }
    s.type = e.type = FillType(type);
    if (s.type == FillType::Solid) {
        s.color = r.rgba();
        e.color = r.rgba();
    } else if (isGradient(s.type)) {
        s.matrix = r.matrix();
        e.matrix = r.matrix();
        size_t count = 0;
        readGradientHead(r, s.gradient, count);
        if (version < 2) {
            s.gradient.spread = SpreadMode::Pad;
            s.gradient.interpolation = InterpolationMode::Normal;
        }
        e.gradient.spread = s.gradient.spread;
        e.gradient.interpolation = s.gradient.interpolation;
        s.gradient.records.resize(count);
        e.gradient.records.resize(count);
        for (size_t i = 0; i < count; ++i) {
            s.gradient.records[i].ratio = r.u8();
            s.gradient.records[i].color = r.rgba();
            e.gradient.records[i].ratio = r.u8();
            e.gradient.records[i].color = r.rgba();
        }
        if (s.type == FillType::FocalRadialGradient) {
            s.gradient.focalPoint = std::clamp(r.fixed8(), -1.0, 1.0);
            e.gradient.focalPoint = std::clamp(r.fixed8(), -1.0, 1.0);
        }
    } else {
        s.bitmapId = e.bitmapId = r.u16();
        s.matrix = r.matrix();
        e.matrix = r.matrix();
    }
    return !r.failed();
}

bool readMorphStyles(BitReader& r, int version, MorphStyles& m, std::string& error) {
    size_t fills = readCount(r, true);
    if (fills > r.remaining()) {
        r.fail();
        return false;
    }
    for (size_t i = 0; i < fills; ++i) {
        FillStyle s, e;
        if (!readMorphFill(r, version, s, e, error))
            return false;
        m.startFills.push_back(std::move(s));
        m.endFills.push_back(std::move(e));
    }
    size_t lines = readCount(r, true);
    if (lines > r.remaining()) {
        r.fail();
        return false;
    }
    for (size_t i = 0; i < lines; ++i) {
        LineStyle s, e;
        s.width = r.u16();
        e.width = r.u16();
        if (version >= 2) {
            readLineStyle2Flags(r, s);
            uint16_t width = e.width;
            e = s;
            e.width = width;
            if (s.hasFill) {
                if (!readMorphFill(r, version, s.fill, e.fill, error))
                    return false;
                s.color = s.fill.color;
                e.color = e.fill.color;
            } else {
                s.color = r.rgba();
                e.color = r.rgba();
            }
        } else {
            s.color = r.rgba();
            e.color = r.rgba();
        }
        m.startLines.push_back(std::move(s));
        m.endLines.push_back(std::move(e));
    }
    return !r.failed();
}

Point midpoint(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Gives `end` the structure of `start`, edge for edge: the i-th edge of the end records pairs with the
// i-th edge of the start records; where one is straight and the other curved, the straight one becomes
// a curve with its midpoint as control. Missing end edges keep the start's geometry.
void pairMorphEdges(const ShapeData& start, const std::vector<Path>& endPaths, ShapeData& end) {
    struct Item {
        Point from;
        Edge edge;
    };
    std::vector<Item> flat;
    for (const Path& p : endPaths) {
        Point at = p.start;
        for (const Edge& e : p.edges) {
            flat.push_back({at, e});
            at = e.to;
        }
    }
    size_t next = 0;
    end.paths.clear();
    end.paths.reserve(start.paths.size());
    std::vector<Edge> edges;
    for (const Path& sp : start.paths) {
        Path ep{sp.fill0, sp.fill1, sp.line, sp.start, {}};
        edges.clear();
        Point sFrom = sp.start;
        for (const Edge& se : sp.edges) {
            Item it = next < flat.size() ? flat[next++] : Item{sFrom, se};
            if (edges.empty())
                ep.start = it.from;
            Edge ee = it.edge;
            if (se.curve() && !ee.curve()) {
                ee.setControl(midpoint(it.from, ee.to));
            }
            edges.push_back(ee);
            sFrom = se.to;
        }
        ep.edges.assign(edges.begin(), edges.end());
        end.paths.push_back(std::move(ep));
    }
}

// Straight start edges paired with curved end edges become curves too.
void curveStartWhereEndCurves(ShapeData& start, const ShapeData& end) {
    std::vector<Edge> edges;
    for (size_t i = 0; i < start.paths.size(); ++i) {
        Path& sp = start.paths[i];
        Point from = sp.start;
        edges.clear();
        bool changed = false;
        auto ee = end.paths[i].edges.begin();
        for (Edge se : sp.edges) {
            if (!se.curve() && ee->curve()) {
                se.setControl(midpoint(from, se.to));
                changed = true;
            }
            from = se.to;
            edges.push_back(se);
            ++ee;
        }
        if (changed)
            sp.edges.assign(edges.begin(), edges.end());
    }
}

} // namespace

ReadResult<std::shared_ptr<MorphCharacter>> readMorphShape(Body body, TagCode code) {
    BitReader r(body);
    auto c = std::make_shared<MorphCharacter>();
    c->tagCode = uint16_t(code);
    c->morphVersion = code == TagCode::DefineMorphShape2 ? 2 : 1;
    c->id = r.u16();
    MorphShapeData& m = c->morph;
    m.startBounds = r.rect();
    m.endBounds = r.rect();
    m.start.bounds = m.start.edgeBounds = m.startBounds;
    m.end.bounds = m.end.edgeBounds = m.endBounds;
    if (c->morphVersion == 2) {
        m.start.edgeBounds = r.rect();
        m.end.edgeBounds = r.rect();
        r.ub(6);
        m.start.usesNonScalingStrokes = m.end.usesNonScalingStrokes = r.flag();
        m.start.usesScalingStrokes = m.end.usesScalingStrokes = r.flag();
    }
    uint32_t offset = r.u32();
    size_t afterOffset = r.position();
    std::string error;
    MorphStyles styles;
    auto fail = [&]() -> ReadResult<std::shared_ptr<MorphCharacter>> {
        if (error.empty())
            error = "runs past the end of its tag";
        return ReadError{tagName(code) + " " + std::to_string(c->id) + ": " + error};
    };
    if (!readMorphStyles(r, c->morphVersion, styles, error))
        return fail();
    m.start.fills = std::move(styles.startFills);
    m.start.lines = std::move(styles.startLines);
    m.end.fills = std::move(styles.endFills);
    m.end.lines = std::move(styles.endLines);
    if (!readRecords(r, m.start, {0, false}, error))
        return fail();
    // The end edges start where the offset says (it may be 0 in a morph with no edges).
    if (offset != 0) {
        if (offset > body.size() - std::min(afterOffset, body.size())) {
            error = "its end-edges offset lies beyond the tag";
            return fail();
        }
        r = BitReader(body.subspan(afterOffset + offset));
    }
    ShapeData endEdges;
    if (!r.atEnd() && !readRecords(r, endEdges, {0, true}, error))
        return fail();
    pairMorphEdges(m.start, endEdges.paths, m.end);
    curveStartWhereEndCurves(m.start, m.end);
    return c;
}

} // namespace spoolmar::tags
