// The renderer's parts on their own: bitmap decoding of every encoding, hit-testing, stage fitting,
// the frame's work budget and the quality names.
#include <QBuffer>

#include <zlib.h>

#include <chrono>
#include <thread>

#include "engine/io/movie_reader.h"
#include "engine/render/bitmap_decoder.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/hit_test.h"
#include "engine/render/stage_fit.h"
#include "render_helpers.h"

using namespace rendertest;

namespace {

std::vector<uint8_t> encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 95));
    return {bytes.begin(), bytes.end()};
}

QImage solidImage(QColor c, int w = 16, int h = 16) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Splits a JPEG file into a tables-only stream (its quantisation and Huffman tables) and the rest,
// as DefineBits with JPEGTables stores them.
void splitJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* tables, std::vector<uint8_t>* image) {
    *tables = {0xFF, 0xD8};
    *image = {0xFF, 0xD8};
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        uint8_t marker = jpeg[i + 1];
        size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        std::vector<uint8_t>& to = (marker == 0xDB || marker == 0xC4) ? *tables : *image;
        to.insert(to.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + len));
        i += 2 + len;
        if (marker == 0xDA) // start of scan: the entropy-coded data and the end follow
            break;
    }
    image->insert(image->end(), jpeg.begin() + long(i), jpeg.end());
    tables->insert(tables->end(), {0xFF, 0xD9});
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& raw) {
    return swf::zlibCompress(raw);
}

BitmapCharacter lossless(int version, uint8_t format, uint16_t w, uint16_t h, std::vector<uint8_t> raw,
                         uint16_t tableSize = 0) {
    BitmapCharacter b;
    b.encoding = version == 2 ? BitmapCharacter::Encoding::Lossless2 : BitmapCharacter::Encoding::Lossless;
    b.losslessFormat = format;
    b.width = w;
    b.height = h;
    b.colorTableSize = tableSize;
    b.data = deflate(raw);
    return b;
}

// Premultiplied ARGB of a pixel.
uint32_t argbAt(const QImage& image, int x, int y) {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
}

TEST(BitmapDecoding, EveryEncoding) {
    std::vector<uint8_t> jpeg = encode(solidImage(QColor(200, 40, 40)), "JPEG");
    std::vector<uint8_t> tables, body;
    splitJpeg(jpeg, &tables, &body);
    std::vector<uint8_t> strayHeader{0xFF, 0xD9, 0xFF, 0xD8};
    strayHeader.insert(strayHeader.end(), jpeg.begin(), jpeg.end());

    struct Case {
        const char* name;
        BitmapCharacter bitmap;
        std::vector<uint8_t> tables;
        int width;
        uint32_t pixel; // premultiplied ARGB at 0,0 (JPEG: within a small tolerance)
        bool lossy;
    };
    std::vector<Case> cases;
    auto jpegCase = [&](const char* name, BitmapCharacter::Encoding e, std::vector<uint8_t> data,
                        std::vector<uint8_t> t = {}) {
        BitmapCharacter b;
        b.encoding = e;
        b.data = std::move(data);
        cases.push_back({name, b, std::move(t), 16, 0xFFC82828, true});
    };
    jpegCase("JPEG2 JPEG", BitmapCharacter::Encoding::Jpeg, jpeg);
    jpegCase("JPEG2 with a stray end and start before it", BitmapCharacter::Encoding::Jpeg, strayHeader);
    jpegCase("DefineBits with the movie's tables", BitmapCharacter::Encoding::JpegWithTables, body, tables);
    {
        BitmapCharacter b;
        b.encoding = BitmapCharacter::Encoding::Jpeg;
        QImage translucent(4, 4, QImage::Format_ARGB32);
        translucent.fill(QColor(0, 0, 255, 128));
        b.data = encode(translucent, "PNG");
        cases.push_back({"JPEG2 holding PNG", b, {}, 4, 0x80000080, false});
    }
    {
        BitmapCharacter b;
        b.encoding = BitmapCharacter::Encoding::JpegWithAlpha;
        b.data = jpeg;
        b.alphaData = deflate(std::vector<uint8_t>(16 * 16, 0));
        cases.push_back({"JPEG3 with a clear alpha plane", b, {}, 16, 0x00000000, false});
    }
    cases.push_back({"lossless 24-bit", lossless(1, 5, 1, 1, {0, 10, 20, 30}), {}, 1, 0xFF0A141E, false});
    cases.push_back(
        {"lossless2 premultiplied", lossless(2, 5, 1, 1, {128, 100, 50, 25}), {}, 1, 0x80643219, false});
    cases.push_back({"lossless2 colour above alpha is clamped",
                     lossless(2, 5, 1, 1, {16, 200, 8, 0}),
                     {},
                     1,
                     0x10100800,
                     false});
    // 15-bit: 0 11111 00000 11111 = magenta, rows padded to 4 bytes.
    cases.push_back({"lossless 15-bit", lossless(1, 4, 1, 1, {0x7C, 0x1F, 0, 0}), {}, 1, 0xFFFF00FF, false});
    // Colour-mapped: two colours, a 1 x 1 image of index 1, its row padded to 4 bytes.
    cases.push_back({"lossless colour-mapped",
                     lossless(1, 3, 1, 1, {1, 2, 3, 40, 50, 60, 1, 0, 0, 0}, 2),
                     {},
                     1,
                     0xFF28323C,
                     false});
    cases.push_back({"lossless2 colour-mapped",
                     lossless(2, 3, 1, 1, {1, 2, 3, 4, 40, 50, 60, 200, 1, 0, 0, 0}, 2),
                     {},
                     1,
                     0xC828323C,
                     false});
    for (const Case& c : cases) {
        std::string error;
        QImage image = decodeBitmap(c.bitmap, c.tables, &error);
        ASSERT_FALSE(image.isNull()) << c.name << ": " << error;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        EXPECT_EQ(image.width(), c.width) << c.name;
        uint32_t got = argbAt(image, 0, 0);
        if (c.lossy) {
            for (int shift : {0, 8, 16, 24})
                EXPECT_NEAR(int((got >> shift) & 255), int((c.pixel >> shift) & 255), 8) << c.name;
        } else {
            EXPECT_EQ(got, c.pixel) << c.name << std::hex << " got " << got;
        }
    }
}

TEST(BitmapDecoding, BadDataGivesAReasonNotACrash) {
    std::vector<uint8_t> jpeg = encode(solidImage(Qt::red), "JPEG");
    struct Case {
        const char* name;
        BitmapCharacter bitmap;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, BitmapCharacter b) { cases.push_back({name, std::move(b)}); };
    BitmapCharacter b;
    b.encoding = BitmapCharacter::Encoding::Jpeg;
    b.data = {0xFF, 0xD8, 0xFF};
    add("JPEG cut short", b);
    b.data = std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40);
    add("JPEG cut inside its tables", b);
    b.data = {0x89, 'P', 'N', 'G', 0, 0, 0};
    add("PNG cut short", b);
    add("lossless too wide", lossless(1, 5, 20000, 1, {0, 0, 0, 0}));
    add("lossless of zero size", lossless(1, 5, 0, 0, {}));
    add("lossless of an unknown format", lossless(1, 7, 1, 1, {0, 0, 0, 0}));
    BitmapCharacter garbage = lossless(1, 5, 1, 1, {});
    garbage.data = {1, 2, 3, 4};
    add("lossless data that is not zlib", garbage);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(decodeBitmap(c.bitmap, {}, &error).isNull()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Too few pixels in the stream: the rest is left transparent.
    QImage partial = decodeBitmap(lossless(1, 5, 2, 1, {0, 10, 20, 30}), {});
    ASSERT_FALSE(partial.isNull());
    EXPECT_EQ(argbAt(partial, 0, 0), 0xFF0A141Eu);
}

TEST(FillRule, WindingFlagFillsWhereSubpathsOverlap) {
    // Two squares drawn the same way round with the fill on their right, overlapping in 40..60: the
    // overlap is a hole by the even-odd rule, filled by the winding rule (DefineShape4's flag).
    auto square = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Path p;
        p.fill1 = 1;
        p.start = {x0, y0};
        p.edges = {Edge{{}, {x1, y0}}, Edge{{}, {x1, y1}}, Edge{{}, {x0, y1}}, Edge{{}, {x0, y0}}};
        return p;
    };
    for (bool winding : {false, true}) {
        ShapeData s;
        s.fills.push_back(swf::solid(kBlack));
        s.paths = {square(0, 0, 1200, 1200), square(800, 800, 2000, 2000)};
        s.usesFillWindingRule = winding;
        FrameRenderer r(1);
        r.begin(100, 100, kWhite, Matrix::scale(0.05, 0.05), {0, 0, 100, 100}, RenderOptions{});
        r.addShape(s, Matrix{}, ColorTransform{});
        QImage image;
        r.finish(image);
        expectProbes(image, {{20, 20, kBlack}, {80, 80, kBlack}, {50, 50, winding ? kBlack : kWhite}},
                     winding ? "winding" : "even-odd");
    }
}

// The frame's work budget counts curves as the lines they become: the same shape of curves fits
// when drawn small and is left out when drawn so large that each curve is flattened finely; many
// tiny curves beside one big one are charged as tiny.
TEST(FrameBudget, CurvesCountAsTheLinesTheyBecome) {
    struct Case {
        double bend;     // twips each of the strip's curves bends
        double scale;    // pixels a twip
        double shift;    // twips moved up and left, so the output shows the fill's middle
        bool secondCopy; // whether the second copy of the shape is drawn
    };
    // A strip bending 20 twips: at 0.05 a curve bends one pixel (one line each); at 50 it bends 1000
    // pixels, 25 lines each, 2.5 million in all, and the second copy passes the budget. Bending
    // 0.02 twips, its curves are one line each at 50 too, though the right side bends 2000 twips.
    // Edges hold whole twips: the shape is written 100 times larger and drawn at a hundredth.
    constexpr int kUp = 100;
    for (const Case c : {Case{20, 0.05, 0, true}, Case{20, 50, 1000, false}, Case{0.02, 50, 1000, true}}) {
        ShapeData s;
        s.fills.push_back(swf::solid(kBlack));
        Path p;
        p.fill1 = 1;
        p.start = {0, 0};
        const int32_t control = static_cast<int32_t>(std::lround(c.bend * kUp / 2));
        for (int32_t i = 0; i < 100000; ++i)
            p.edges.push_back({{i * 2 + 1, control}, {(i + 1) * 2, 0}, true});
        p.edges.push_back({{3000 * kUp, 1000 * kUp}, {2000 * kUp, 2000 * kUp}, true});
        p.edges.push_back(Edge{{}, {0, 2000 * kUp}});
        p.edges.push_back(Edge{{}, {0, 0}});
        s.paths = {p};
        const Matrix place = Matrix::translate(-c.shift, -c.shift) * Matrix::scale(1.0 / kUp, 1.0 / kUp);
        FrameRenderer r(1);
        r.begin(100, 100, kWhite, Matrix::scale(c.scale, c.scale), {0, 0, 100, 100}, RenderOptions{});
        r.addShape(s, place, ColorTransform{});
        r.addShape(s, place, ColorTransform{});
        QImage image;
        r.finish(image);
        SCOPED_TRACE(testing::Message() << "bend " << c.bend << " scale " << c.scale);
        EXPECT_EQ(r.budgetExceeded(), !c.secondCopy);
        expectProbes(image, {{50, 50, kBlack}}, "inside the fill");
    }
}

// Shapes drawn into layers count against the frame's budget as those drawn into the frame do.
TEST(FrameBudget, LayersDrawOnTheFramesBudget) {
    ShapeData s;
    s.fills.push_back(swf::solid(kBlack));
    Path p;
    p.fill1 = 1;
    for (int i = 0; i < 1'500'000; ++i)
        p.edges.push_back({{}, {i % 2 ? 2000 : 0, i / 1000}});
    s.paths = {p};
    FrameRenderer r(1), layer(1);
    r.begin(100, 100, kWhite, Matrix::scale(0.05, 0.05), {0, 0, 100, 100}, RenderOptions{});
    r.addShape(s, {}, {});
    for (int i = 0; i < 2; ++i) {
        layer.beginLayer(r);
        layer.addShape(s, {}, {});
        r.countWorkOf(layer);
    }
    EXPECT_TRUE(layer.budgetExceeded()); // the second layer's shape: 4.5 million edges with the others
    EXPECT_TRUE(r.budgetExceeded());
}

TEST(HitTest, InsideFillsAndNearLines) {
    ShapeData s;
    s.fills.push_back({});
    LineStyle l;
    l.width = 100;
    s.lines.push_back(l);
    Path square;
    square.fill1 = 1;
    square.start = {0, 0};
    square.edges = {{{}, {1000, 0}}, {{}, {1000, 1000}}, {{}, {0, 1000}}, {{}, {0, 0}}};
    Path stroke;
    stroke.line = 1;
    stroke.start = {2000, 0};
    stroke.edges = {{{}, {2000, 1000}}};
    s.paths = {square, stroke};
    struct Case {
        Matrix m;
        Point p;
        bool hit;
    } cases[] = {
        {{}, {500, 500}, true},
        {{}, {1500, 500}, false},
        {{}, {2040, 500}, true}, // within half the line's width
        {{}, {2080, 500}, false},
        {Matrix::translate(5000, 0), {5500, 500}, true}, // the instance's matrix counts
        {Matrix::translate(5000, 0), {500, 500}, false},
        {Matrix::scale(2, 2), {1900, 1900}, true},
        {Matrix{0, 0, 0, 0, 0, 0}, {0, 0}, false}, // a collapsed matrix hits nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTestShape(s, c.m, c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST(StageFitting, KeepsAspectAndCentres) {
    struct Case {
        Rect stage;
        int w, h;
        double left, top, width, height;
    } cases[] = {
        {{0, 2000, 0, 1000}, 200, 200, 0, 50, 200, 100},
        {{0, 2000, 0, 1000}, 400, 100, 100, 0, 200, 100},
        {{0, 2000, 0, 2000}, 100, 100, 0, 0, 100, 100},
        {{200, 2200, 0, 2000}, 50, 50, 0, 0, 50, 50}, // an offset stage starts at its own corner
        {{0, 0, 0, 1000}, 100, 100, 0, 0, 0, 0},      // empty stage
        {{0, 2000, 0, 1000}, 0, 100, 0, 0, 0, 0},     // empty output
    };
    for (const Case& c : cases) {
        StageFit f = fitStage(c.stage, c.w, c.h);
        EXPECT_DOUBLE_EQ(f.left, c.left);
        EXPECT_DOUBLE_EQ(f.top, c.top);
        EXPECT_DOUBLE_EQ(f.width, c.width);
        EXPECT_DOUBLE_EQ(f.height, c.height);
        if (c.width > 0) {
            Point corner = f.stageToPixels.apply({double(c.stage.xmin), double(c.stage.ymin)});
            EXPECT_DOUBLE_EQ(corner.x, c.left);
            EXPECT_DOUBLE_EQ(corner.y, c.top);
        }
    }
}

TEST(StageFitting, ScaleModesAlignmentAndZoom) {
    // A 100 x 50 px stage in a 400 x 100 output.
    const Rect stage{0, 2000, 0, 1000};
    struct Case {
        const char* mode;
        const char* align;
        double zoom, panX, panY;
        double left, top, width, height;
    } cases[] = {
        {"showAll", "", 1, 0, 0, 100, 0, 200, 100},
        {"SHOWALL", "L", 1, 0, 0, 0, 0, 200, 100},
        {"showAll", "r", 1, 0, 0, 200, 0, 200, 100},
        {"exactFit", "TL", 1, 0, 0, 0, 0, 400, 100},
        {"noBorder", "", 1, 0, 0, 0, -50, 400, 200},
        {"noBorder", "T", 1, 0, 0, 0, 0, 400, 200},
        {"noScale", "", 1, 0, 0, 150, 25, 100, 50},
        {"noScale", "BR", 1, 0, 0, 300, 50, 100, 50},
        {"noScale", "TL", 1, 0, 0, 0, 0, 100, 50},
        {"showAll", "", 2, 0, 0, 0, -50, 400, 200},      // about the output's centre
        {"showAll", "", 2, -30, 10, -30, -40, 400, 200}, // then moved
        {"showAll", "", 0.5, 0, 0, 150, 25, 100, 50},
        {"what", "xyz", 1, 0, 0, 100, 0, 200, 100}, // anything else is showAll, centred
    };
    for (const Case& c : cases) {
        StageLayout layout{stageScaleNamed(c.mode), stageAlignNamed(c.align), c.zoom, c.panX, c.panY};
        StageFit f = fitStage(stage, 400, 100, layout);
        EXPECT_DOUBLE_EQ(f.left, c.left) << c.mode << " " << c.align << " " << c.zoom;
        EXPECT_DOUBLE_EQ(f.top, c.top) << c.mode << " " << c.align << " " << c.zoom;
        EXPECT_DOUBLE_EQ(f.width, c.width) << c.mode << " " << c.align << " " << c.zoom;
        EXPECT_DOUBLE_EQ(f.height, c.height) << c.mode << " " << c.align << " " << c.zoom;
        const Point corner = f.stageToPixels.apply({2000, 1000});
        EXPECT_DOUBLE_EQ(corner.x, c.left + c.width);
        EXPECT_DOUBLE_EQ(corner.y, c.top + c.height);
    }
}

TEST(QualityNames, NumbersAndNames) {
    const std::pair<long, Quality> numbers[] = {{0, Quality::Low},    {1, Quality::High}, {2, Quality::Low},
                                                {3, Quality::Medium}, {4, Quality::High}, {5, Quality::Best},
                                                {-7, Quality::High}};
    for (auto [n, q] : numbers)
        EXPECT_EQ(qualityFromNumber(n), q) << n;
    const std::pair<const char*, Quality> names[] = {{"Low", Quality::Low},       {"autolow", Quality::Low},
                                                     {"MEDIUM", Quality::Medium}, {"High", Quality::High},
                                                     {"AutoHigh", Quality::High}, {"best", Quality::Best}};
    for (auto [name, q] : names) {
        Quality got{};
        EXPECT_TRUE(qualityFromName(name, &got)) << name;
        EXPECT_EQ(got, q) << name;
    }
    EXPECT_FALSE(qualityFromName("", nullptr));
    EXPECT_FALSE(qualityFromName("Bestest", nullptr));
}

} // namespace

// Bitmaps decoded ahead on the cache's worker are the ones drawing takes; one the worker has not
// reached is decoded by the caller at once, and both give the same pixels.
TEST(BitmapCacheAhead, DecodesOnTheWorkerAndTheCallerNeverWaits) {
    swf::MovieWriter w(8, {0, 2000, 0, 2000}, 12);
    swf::LosslessBitmap b;
    b.format = 5;
    b.width = b.height = 2;
    b.pixels = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255};
    for (uint16_t id = 1; id <= 8; ++id)
        w.defineBitsLossless(id, b);
    w.showFrame();
    auto bytes = w.bytes();
    auto loaded = spoolmar::LoadMovie(bytes);
    ASSERT_TRUE(loaded);
    auto movie = std::make_shared<const spoolmar::Movie>(std::move(loaded.value()));

    spoolmar::BitmapCache ahead(movie);
    ahead.decodeAllAhead();
    for (int i = 0; i < 500 && !ahead.aheadIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ahead.aheadIdle());
    EXPECT_EQ(ahead.decodedAhead(), 8u);
    std::shared_ptr<const QImage> first = ahead.get(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(ahead.get(3), first); // kept, not decoded again

    spoolmar::BitmapCache drawn(movie); // nothing ahead: decoded by the caller
    std::shared_ptr<const QImage> own = drawn.get(3);
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, *first);
    EXPECT_EQ(drawn.decodedAhead(), 0u);
    EXPECT_EQ(drawn.get(99), nullptr); // no such bitmap
    // A cache that goes away while its worker has work stops it.
    {
        spoolmar::BitmapCache leaving(movie);
        leaving.decodeAllAhead();
    }
}

// Past its budget the cache lets go of what it decoded and decodes again when asked: the pixels are
// the same, and an image still drawn from stays whole with its user.
TEST(BitmapCacheBudget, DropsPastItsBudgetAndDecodesAgain) {
    swf::MovieWriter w(8, {0, 2000, 0, 2000}, 12);
    swf::LosslessBitmap b;
    b.format = 5;
    b.width = b.height = 2;
    b.pixels = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255};
    for (uint16_t id = 1; id <= 3; ++id)
        w.defineBitsLossless(id, b);
    w.showFrame();
    auto bytes = w.bytes();
    auto loaded = spoolmar::LoadMovie(bytes);
    ASSERT_TRUE(loaded);
    auto movie = std::make_shared<const spoolmar::Movie>(std::move(loaded.value()));

    const size_t one = 2 * 2 * 4; // a decoded 2 x 2 ARGB32 image
    spoolmar::BitmapCache cache(movie, 2 * one);
    std::shared_ptr<const QImage> first = cache.get(1);
    ASSERT_TRUE(first);
    ASSERT_EQ(size_t(first->sizeInBytes()), one);
    EXPECT_EQ(cache.get(1), first); // within the budget: kept
    ASSERT_TRUE(cache.get(2));
    EXPECT_EQ(cache.get(1), first);
    ASSERT_TRUE(cache.get(3)); // a third is past the budget: the first two are let go
    std::shared_ptr<const QImage> again = cache.get(1);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);   // decoded anew...
    EXPECT_EQ(*again, *first); // ...to the same pixels, while the old image lives on with its user
    EXPECT_EQ(cache.get(1), again);
}
