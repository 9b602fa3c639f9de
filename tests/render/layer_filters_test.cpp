// Filters on pixel layers, against values worked out by hand: the box blur's profile across a hard
// edge, drop shadows, glows and bevels by position, the colour matrix and the convolution.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "engine/render/box_blur.h"
#include "engine/render/layer_filters.h"
#include "engine/render/narrow_blur.h"

using namespace spoolmar;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// A layer exactly covering a box of one colour.
PixelLayer filled(PixelBox box, uint32_t color) {
    PixelLayer l = PixelLayer::covering(box);
    std::fill(l.pixels.begin(), l.pixels.end(), color);
    return l;
}

FilterFlags flags(bool inner = false, bool knockout = false, bool composite = true, bool onTop = false) {
    return {inner, knockout, composite, onTop, 1};
}

BevelFilter hardBevel() {
    BevelFilter b;
    b.blurX = b.blurY = 3;
    b.distance = 2;
    return b;
}

} // namespace

// A row opaque up to x = 19, half covered at 20, clear from 21: a box 8 pixels wide weighs the seven
// pixels about the centre fully and the two beyond by half.
TEST(BoxBlur, HardEdgeProfile) {
    struct Case {
        bool horizontal;
        int passes;
        std::vector<std::pair<int, int>> expected; // position, alpha
        int zeroFrom;
    };
    const Case cases[] = {
        {true, 1, {{15, 255}, {16, 247}, {19, 159}, {20, 128}, {21, 96}, {24, 8}}, 25},
        {false, 1, {{15, 255}, {16, 247}, {19, 159}, {20, 128}, {21, 96}, {24, 8}}, 25},
        {true, 2, {{20, 128}}, 29},
    };
    EXPECT_EQ(blurReach(8, 1), 4);
    EXPECT_EQ(blurReach(8, 2), 8);
    for (const Case& c : cases) {
        PixelLayer l = PixelLayer::covering(c.horizontal ? PixelBox{0, 0, 40, 3} : PixelBox{0, 0, 3, 40});
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 3; ++j) {
                uint32_t v = i < 20 ? kWhite : i == 20 ? 0x80808080 : 0;
                l.pixels[c.horizontal ? size_t(j * 40 + i) : size_t(i * 3 + j)] = v;
            }
        blurLayer(l, c.horizontal ? 8 : 1, c.horizontal ? 1 : 8, c.passes);
        auto alphaAt = [&](int i) { return int(alphaOf(c.horizontal ? l.at(i, 1) : l.at(1, i))); };
        for (auto [at, alpha] : c.expected)
            EXPECT_EQ(alphaAt(at), alpha) << "at " << at << " passes " << c.passes;
        // The profile is symmetric about the half-covered pixel, and premultiplied white stays white.
        for (int k = 1; k <= 11; ++k) // the layer's own left edge is more than 8 pixels further
            EXPECT_NEAR(alphaAt(20 - k) + alphaAt(20 + k), 255, 1) << k;
        for (int i = 0; i < 40; ++i) {
            uint32_t p = c.horizontal ? l.at(i, 1) : l.at(1, i);
            EXPECT_EQ(redOf(p), alphaOf(p));
        }
        EXPECT_GT(alphaAt(c.zeroFrom - 1), 0);
        for (int i = c.zeroFrom; i < 40; ++i)
            EXPECT_EQ(alphaAt(i), 0) << "beyond the reach at " << i;
    }
}

// The box blur on noise, layers and planes, small boxes and boxes too wide for 16-bit sums, against the
// definition worked in doubles (every pass rounded to whole values, rows first): within one step.
TEST(BoxBlur, MatchesTheDefinitionOnNoise) {
    constexpr int kW = 37, kH = 29;
    // One pass of a box `size` wide over n values `step` apart.
    auto box = [](std::vector<double>& v, size_t first, size_t step, int n, double size) {
        const BoxKernel k = boxKernel(size);
        std::vector<double> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            in[size_t(i)] = v[first + size_t(i) * step];
        auto at = [&](int i) { return i >= 0 && i < n ? in[size_t(i)] : 0.0; };
        for (int i = 0; i < n; ++i) {
            double sum = 0;
            for (int j = -k.radius; j <= k.radius; ++j)
                sum += 256 * at(i + j);
            sum += k.edge * (at(i - k.radius - 1) + at(i + k.radius + 1));
            v[first + size_t(i) * step] = std::floor(sum / k.total + 0.5);
        }
    };
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (bool wide : {true, false})
        for (double size : {2.0, 3.3, 8.0, 17.5, 40.0, 130.0})
            for (int passes : {1, 2, 3})
                for (int channels : {1, 4}) {
                    allowWideBlur(wide);
                    PixelLayer layer = PixelLayer::covering({0, 0, kW, kH});
                    std::vector<uint8_t> plane(size_t(kW * kH));
                    for (size_t i = 0; i < plane.size(); ++i) {
                        uint32_t a = next() % 256;
                        layer.pixels[i] = premultiplied(a, next() % 256, next() % 256, next() % 256);
                        plane[i] = uint8_t(next() % 256);
                    }
                    const int lanes = channels; // one value a byte of each pixel
                    std::vector<double> want(size_t(kW * kH * lanes));
                    for (size_t i = 0; i < want.size(); ++i)
                        want[i] =
                            channels == 1 ? plane[i] : double((layer.pixels[i / 4] >> (8 * (i % 4))) & 0xFF);
                    for (int p = 0; p < passes; ++p)
                        for (int y = 0; y < kH; ++y)
                            for (int c = 0; c < lanes; ++c)
                                box(want, size_t(y * kW * lanes + c), size_t(lanes), kW, size);
                    for (int p = 0; p < passes; ++p)
                        for (int x = 0; x < kW * lanes; ++x)
                            box(want, size_t(x), size_t(kW * lanes), kH, size / 2);
                    if (channels == 1)
                        blurPlane(plane, kW, kH, size, size / 2, passes);
                    else
                        blurLayer(layer, size, size / 2, passes);
                    int worst = 0;
                    for (size_t i = 0; i < want.size(); ++i) {
                        int got =
                            channels == 1 ? plane[i] : int((layer.pixels[i / 4] >> (8 * (i % 4))) & 0xFF);
                        worst = std::max(worst, std::abs(got - int(want[i])));
                    }
                    EXPECT_LE(worst, 1) << "size " << size << " passes " << passes << " channels " << channels
                                        << " wide " << wide;
                }
    allowWideBlur(true);
}

// Content with flat runs, repeated columns and edges near the buffer's sides, blurred with the
// shortcuts for what the blur would not change and without them (with and without the wider
// registers): the same values, to the last bit.
TEST(BoxBlur, LeavingFlatRunsAloneChangesNothing) {
    constexpr int kW = 301, kH = 97;
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    auto content = [&](int x, int y) -> uint32_t {
        if (x < 3 || y > kH - 2) // against the edges
            return 0xFF204080;
        if (x >= 40 && x < 260 && y >= 10 && y < 60) // a flat block: columns alike inside it
            return 0x80402010;
        if ((y / 7) % 2 == 0 && x >= 20) // bands across
            return 0x40404040;
        if (x > 280 && y > 70) // noise in a corner
            return premultiplied(next() % 256, next() % 256, next() % 256, next() % 256);
        return 0;
    };
    for (bool wide : {true, false})
        for (double size : {2.0, 5.0, 8.0, 17.5})
            for (int passes : {1, 2, 3})
                for (int channels : {1, 4}) {
                    allowWideBlur(wide);
                    PixelLayer layer = PixelLayer::covering({0, 0, kW, kH});
                    std::vector<uint8_t> plane(size_t(kW * kH));
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const uint32_t v = content(x, y);
                            layer.pixels[size_t(y * kW + x)] = v;
                            plane[size_t(y * kW + x)] = uint8_t(alphaOf(v));
                        }
                    PixelLayer slow = layer;
                    std::vector<uint8_t> slowPlane = plane;
                    allowBlurShortcuts(false);
                    if (channels == 1)
                        blurPlane(slowPlane, kW, kH, size, size * 0.75, passes);
                    else
                        blurLayer(slow, size, size * 0.75, passes);
                    allowBlurShortcuts(true);
                    if (channels == 1) {
                        blurPlane(plane, kW, kH, size, size * 0.75, passes);
                        EXPECT_EQ(plane, slowPlane) << "size " << size << " passes " << passes;
                    } else {
                        blurLayer(layer, size, size * 0.75, passes);
                        EXPECT_EQ(layer.pixels, slow.pixels) << "size " << size << " passes " << passes;
                    }
                }
    allowWideBlur(true);
}

TEST(BoxBlur, SizesOfOneOrLessAndNoPassesLeaveThePixels) {
    PixelLayer l = filled({0, 0, 4, 4}, kRed);
    l.pixels[5] = 0;
    PixelLayer before = l;
    blurLayer(l, 1, 0.5, 3);
    blurLayer(l, 10, 10, 0);
    EXPECT_EQ(l.pixels, before.pixels);
}

// A 10 x 10 red square with an unblurred black shadow: the shadow shows where the square, moved by the
// angle and distance, lies outside it.
TEST(DropShadow, AngleDistanceAndFlags) {
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        double angle, distance;
        FilterFlags flags;
        RGBA color;
        PixelBox grown;
        std::vector<std::tuple<int, int, uint32_t>> pixels;
    };
    const Case cases[] = {
        {"right",
         0,
         5,
         flags(),
         {0, 0, 0, 255},
         {0, 0, 15, 10},
         {{12, 5, kBlack}, {5, 5, kRed}, {14, 0, kBlack}}},
        {"down",
         pi / 2,
         4,
         flags(),
         {0, 0, 0, 255},
         {0, 0, 10, 14},
         {{5, 12, kBlack}, {5, 9, kRed}, {5, 14, 0}}},
        {"up left",
         pi * 5 / 4,
         std::sqrt(18.0),
         flags(),
         {0, 0, 0, 255},
         {-3, -3, 10, 10},
         {{-2, -2, kBlack}, {-1, 5, kBlack}, {2, 2, kRed}, {-1, 7, 0}}},
        {"half-clear blue",
         0,
         5,
         flags(),
         {0, 0, 255, 128},
         {0, 0, 15, 10},
         {{12, 5, 0x80000080}, {5, 5, kRed}}},
        {"knockout", 0, 5, flags(false, true), {0, 0, 0, 255}, {0, 0, 15, 10}, {{12, 5, kBlack}, {5, 5, 0}}},
        {"hidden object",
         0,
         5,
         flags(false, false, false),
         {0, 0, 0, 255},
         {0, 0, 15, 10},
         {{12, 5, kBlack}, {5, 5, kBlack}, {2, 5, 0}}},
        {"inner",
         0,
         3,
         flags(true),
         {0, 0, 0, 255},
         {0, 0, 10, 10},
         {{1, 5, kBlack}, {2, 5, kBlack}, {3, 5, kRed}}},
        {"inner knockout",
         0,
         3,
         flags(true, true),
         {0, 0, 0, 255},
         {0, 0, 10, 10},
         {{1, 5, kBlack}, {5, 5, 0}}},
    };
    for (const Case& c : cases) {
        DropShadowFilter f;
        f.color = c.color;
        f.blurX = f.blurY = 0;
        f.angle = c.angle;
        f.distance = c.distance;
        f.flags = c.flags;
        FilterList list{f};
        PixelLayer l = filled({0, 0, 10, 10}, kRed);
        EXPECT_EQ(filteredBox(list, {}, l.box()), c.grown) << c.name;
        ASSERT_TRUE(applyFilters(l, list, {}));
        EXPECT_EQ(l.box(), c.grown) << c.name;
        for (auto [x, y, color] : c.pixels)
            EXPECT_EQ(l.at(x, y), color) << c.name << " at " << x << "," << y;
    }
}

TEST(DropShadow, OffsetFollowsTheSpaceGiven) {
    DropShadowFilter f;
    f.blurX = f.blurY = 0;
    f.angle = 0;
    f.distance = 4;
    FilterSpace doubled{2, Matrix::scale(2, 2)};
    FilterSpace turned{1, Matrix{0, 1, -1, 0, 0, 0}}; // a quarter turn: right becomes down
    PixelBox square{0, 0, 10, 10};
    EXPECT_EQ(filteredBox({f}, doubled, square), (PixelBox{0, 0, 18, 10}));
    EXPECT_EQ(filteredBox({f}, turned, square), (PixelBox{0, 0, 10, 14}));
    BlurFilter b{4, 2, 1};
    EXPECT_EQ(filteredBox({b}, doubled, square), (PixelBox{-4, -2, 14, 12}));
}

// A green glow 5 pixels wide about a 20 x 20 square: beside the middle of a side, k pixels out, the
// box still holds 3 - k pixels of the square.
TEST(Glow, ColourAtADistance) {
    struct Case {
        double strength;
        int alpha1, alpha2;
    };
    const Case cases[] = {{1, 102, 51}, {2, 204, 102}, {0.5, 51, 26}};
    for (const Case& c : cases) {
        GlowFilter g;
        g.color = {0, 255, 0, 255};
        g.blurX = g.blurY = 5;
        g.strength = c.strength;
        g.flags = flags();
        PixelLayer l = filled({0, 0, 20, 20}, kRed);
        ASSERT_TRUE(applyFilters(l, {g}, {}));
        EXPECT_EQ(l.box(), (PixelBox{-2, -2, 22, 22}));
        auto green = [](uint32_t a) { return packArgb(a, 0, a, 0); };
        for (auto [x, y] : {std::pair{20, 10}, {10, -1}, {-1, 10}, {10, 20}})
            EXPECT_EQ(l.at(x, y), green(uint32_t(c.alpha1))) << c.strength << " at " << x << "," << y;
        EXPECT_EQ(l.at(21, 10), green(uint32_t(c.alpha2)));
        EXPECT_EQ(l.at(10, 10), kRed);
    }
}

TEST(Glow, InnerGlowStaysInside) {
    GlowFilter g;
    g.color = {0, 0, 0, 255};
    g.blurX = g.blurY = 5;
    g.strength = 1;
    g.flags = flags(true);
    PixelLayer l = filled({0, 0, 20, 20}, kWhite);
    ASSERT_TRUE(applyFilters(l, {g}, {}));
    EXPECT_EQ(l.box(), (PixelBox{0, 0, 20, 20}));
    // At the first pixel in from a side, the box reaches two pixels of the outside: 2/5 black over white.
    EXPECT_EQ(l.at(0, 10), 0xFF999999u);
    EXPECT_EQ(l.at(1, 10), 0xFFCCCCCCu);
    EXPECT_EQ(l.at(10, 10), kWhite);
}

TEST(GradientGlow, ColourLookedUpByStrength) {
    GradientFilter g;
    g.stops = {{{0, 0, 255, 0}, 0}, {{0, 0, 255, 255}, 255}};
    g.blurX = g.blurY = 5;
    g.distance = 0;
    g.flags = flags();
    PixelLayer l = filled({0, 0, 20, 20}, kRed);
    ASSERT_TRUE(applyFilters(l, {g}, {}));
    // A transparent-to-blue gradient is a blue glow: 2/5 of the way at the first pixel out.
    EXPECT_EQ(l.at(20, 10), packArgb(102, 0, 0, 102));
}

// An unblurred bevel lit from the left, two pixels deep, on a 20 x 20 red square: highlight on the left
// edge, shadow on the right; the layer grows sideways only.
TEST(Bevel, HighlightAndShadowByType) {
    struct Case {
        const char* name;
        FilterFlags flags;
        PixelBox grown;
        std::vector<std::tuple<int, int, uint32_t>> pixels;
    };
    const Case cases[] = {
        {"inner",
         flags(true),
         {0, 0, 20, 20},
         {{0, 10, kWhite}, {1, 10, kWhite}, {2, 10, kRed}, {19, 10, kBlack}}},
        {"outer",
         flags(),
         {-2, 0, 22, 20},
         {{-1, 10, kWhite}, {0, 10, kRed}, {20, 10, kBlack}, {10, 10, kRed}}},
        {"full",
         flags(false, false, true, true),
         {-2, 0, 22, 20},
         {{-1, 10, kWhite}, {0, 10, kWhite}, {19, 10, kBlack}, {21, 10, kBlack}, {10, 10, kRed}}},
        {"outer knockout", flags(false, true), {-2, 0, 22, 20}, {{-1, 10, kWhite}, {10, 10, 0}}},
    };
    for (const Case& c : cases) {
        BevelFilter b;
        b.blurX = b.blurY = 0;
        b.angle = 0;
        b.distance = 2;
        b.flags = c.flags;
        PixelLayer l = filled({0, 0, 20, 20}, kRed);
        ASSERT_TRUE(applyFilters(l, {b}, {}));
        EXPECT_EQ(l.box(), c.grown) << c.name;
        for (auto [x, y, color] : c.pixels)
            EXPECT_EQ(l.at(x, y), color) << c.name << " at " << x << "," << y;
    }
}

TEST(ColorMatrix, KnownColoursIntoComputedOnes) {
    struct Case {
        const char* name;
        std::array<float, 20> m;
        uint32_t in, out;
    };
    const Case cases[] = {
        // red from blue + 10, green half of red, blue twice green, alpha halved
        {"mixing",
         {0, 0, 1, 0, 10, 0.5f, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0.5f, 0},
         0xFFC86432,
         0x801E3264},
        {"negative",
         {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0},
         0xFFC86432,
         0xFF379BCD},
        {"saturating",
         {2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -100, 0, 0, 0, 1, 0},
         0xFFC86432,
         0xFFFF6400},
        // a half-clear grey is unpremultiplied first: 64 at alpha 128 is 127.5, red doubled saturates
        {"premultiplied input",
         {2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
         0x80404040,
         0x80804040},
    };
    for (const Case& c : cases) {
        ColorMatrixFilter f;
        f.matrix = c.m;
        PixelLayer l = filled({0, 0, 2, 2}, c.in);
        ASSERT_TRUE(applyFilters(l, {f}, {}));
        EXPECT_EQ(l.box(), (PixelBox{0, 0, 2, 2}));
        EXPECT_EQ(l.at(1, 1), c.out) << c.name << std::hex << " got " << l.at(1, 1);
    }
}

// A 3 x 1 matrix taking each pixel's left neighbour moves the picture right by one; at the left edge
// the neighbour is the edge pixel (clamp) or the default colour.
TEST(Convolution, ShiftWithClampOrDefaultColour) {
    struct Case {
        bool clamp, preserveAlpha;
        uint32_t atLeftEdge;
    };
    const Case cases[] = {{true, false, kRed}, {false, false, 0xFF0000FF}, {false, true, 0xFF0000FF}};
    for (const Case& c : cases) {
        ConvolutionFilter f;
        f.matrixX = 3;
        f.matrixY = 1;
        f.matrix = {1, 0, 0};
        f.divisor = 1;
        f.defaultColor = {0, 0, 255, 255};
        f.clamp = c.clamp;
        f.preserveAlpha = c.preserveAlpha;
        PixelLayer l = filled({0, 0, 4, 1}, kRed);
        l.pixels[2] = kWhite;
        ASSERT_TRUE(applyFilters(l, {f}, {}));
        EXPECT_EQ(l.at(0, 0), c.atLeftEdge);
        EXPECT_EQ(l.at(2, 0), kRed);
        EXPECT_EQ(l.at(3, 0), kWhite);
    }
}

TEST(LayerFilters, TooLargeALayerIsRefused) {
    BlurFilter b{255, 255, 15};
    PixelLayer l = filled({0, 0, 4, 4}, kRed);
    FilterSpace zoomed{4, Matrix::scale(4, 4)};
    EXPECT_FALSE(applyFilters(l, {b}, zoomed)); // 1020 px boxes 15 times over: 15,000 pixels a side
    EXPECT_EQ(l.box(), (PixelBox{0, 0, 4, 4}));
}

// Split into tasks run in any order on other threads, filters give the same pixels as on one.
TEST(LayerFilters, TasksOnThreadsGiveTheSamePixels) {
    ParallelFor threads = [](int count, const std::function<void(int)>& task) {
        std::vector<std::thread> running;
        for (int i = count - 1; i >= 0; --i)
            running.emplace_back(task, i);
        for (auto& t : running)
            t.join();
    };
    PixelLayer source = PixelLayer::covering({0, 0, 700, 500});
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x)
            if ((x / 37 + y / 23) % 3 == 0)
                source.pixels[size_t(y) * 700 + size_t(x)] =
                    premultiplied(uint32_t(x % 256), 200, uint32_t(y % 256), 40);
    GlowFilter glow;
    glow.blurX = 9;
    glow.blurY = 5.5;
    glow.flags.passes = 3;
    ColorMatrixFilter grey;
    grey.matrix = {0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0, 0, 0, 0, 1, 0};
    ConvolutionFilter sharpen{3, 3, 1, 0, {0, -1, 0, -1, 5, -1, 0, -1, 0}, {0, 0, 0, 0}, true, true};
    const FilterList filters{BlurFilter{12, 3, 2}, glow, hardBevel(), grey, sharpen};
    PixelLayer alone = source, shared = source;
    ASSERT_TRUE(applyFilters(alone, filters, {}));
    ASSERT_TRUE(applyFilters(shared, filters, {}, &threads));
    EXPECT_EQ(alone.box(), shared.box());
    EXPECT_TRUE(alone.pixels == shared.pixels);
}

// Numbers no writer should write (not numbers, infinities, huge distances) give pixels, not faults.
TEST(LayerFilters, HostileNumbersGivePixelsNotFaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ColorMatrixFilter cm;
    cm.matrix = {nan, inf, -inf, 1e30f, nan, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    ConvolutionFilter conv{3, 1, nan, inf, {nan, 1, -inf}, {1, 2, 3, 4}, false, false};
    DropShadowFilter far;
    far.angle = double(nan);
    far.distance = 1e9;
    far.strength = double(inf);
    far.blurX = double(nan);
    BevelFilter wide;
    wide.distance = -1e9;
    wide.angle = 1e300;
    GradientFilter empty; // no stops
    for (const Filter& f : FilterList{cm, conv, far, wide, empty}) {
        PixelLayer l = filled({0, 0, 8, 8}, kRed);
        applyFilters(l, {f}, {});
        for (uint32_t p : l.pixels) {
            EXPECT_LE(redOf(p), alphaOf(p));
            EXPECT_LE(blueOf(p), alphaOf(p));
        }
    }
}
