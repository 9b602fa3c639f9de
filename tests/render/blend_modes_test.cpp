// Blend modes over a known backdrop, worked out by hand on 0..255 channels: an opaque source
// (100, 150, 250) over an opaque backdrop (200, 100, 50).
#include <gtest/gtest.h>

#include "engine/render/blend_modes.h"

using namespace spoolmar;

namespace {

constexpr uint32_t kSource = 0xFF6496FA, kBackdrop = 0xFFC86432;

const BlendMode kSeparable[] = {
    BlendMode::Multiply, BlendMode::Screen,   BlendMode::Lighten, BlendMode::Darken,  BlendMode::Difference,
    BlendMode::Add,      BlendMode::Subtract, BlendMode::Invert,  BlendMode::Overlay, BlendMode::HardLight};

} // namespace

TEST(BlendModes, OpaqueSourceOverOpaqueBackdrop) {
    struct Case {
        const char* name;
        BlendMode mode;
        uint32_t source, expected;
    };
    const Case cases[] = {
        {"normal", BlendMode::Normal, kSource, kSource},
        {"layer", BlendMode::Layer, kSource, kSource},
        // s * d / 255: 78.4, 58.8, 49.0
        {"multiply", BlendMode::Multiply, kSource, 0xFF4E3B31},
        // s + d - s * d / 255: 221.6, 191.2, 251.0
        {"screen", BlendMode::Screen, kSource, 0xFFDEBFFB},
        {"lighten", BlendMode::Lighten, kSource, 0xFFC896FA},
        {"darken", BlendMode::Darken, kSource, 0xFF646432},
        {"difference", BlendMode::Difference, kSource, 0xFF6432C8},
        // saturating at 255: 300, 250, 300
        {"add", BlendMode::Add, kSource, 0xFFFFFAFF},
        // d - s, clamping at 0: 100, -50, -200
        {"subtract", BlendMode::Subtract, kSource, 0xFF640000},
        // 255 - d, whatever the source's colour
        {"invert", BlendMode::Invert, kSource, 0xFF379BCD},
        // by the backdrop: 200 is light (255 - 2 * 155 * 55 / 255 = 188.1), 100 and 50 dark
        // (2 * s * d / 255 = 117.6, 98.0)
        {"overlay", BlendMode::Overlay, kSource, 0xFFBC7662},
        // by the source: 100 dark (156.9), 150 and 250 light (255 - 2 * 105 * 155 / 255 = 127.4,
        // 255 - 2 * 5 * 205 / 255 = 247.0)
        {"hardlight", BlendMode::HardLight, kSource, 0xFF9D7FF7},
        // the backdrop kept by the source's alpha, its colour ignored: 128 / 255 of it
        {"alpha opaque", BlendMode::Alpha, kSource, kBackdrop},
        {"alpha half", BlendMode::Alpha, 0x80112233, 0x80643219},
        {"erase opaque", BlendMode::Erase, kSource, 0},
        {"erase half", BlendMode::Erase, 0x80112233, 0x7F643219},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendPixel(c.source, kBackdrop, c.mode), c.expected)
            << c.name << std::hex << " got " << blendPixel(c.source, kBackdrop, c.mode);
}

// A source pixel covering part of a pixel blends that part of the way from the backdrop to what full
// cover gives, so edges leave no seams; over nothing, a separable mode leaves the source as it is.
TEST(BlendModes, PartialCoverAndEmptyBackdrop) {
    for (BlendMode mode : kSeparable) {
        uint32_t full = blendPixel(kSource, kBackdrop, mode);
        for (uint32_t cover : {0u, 1u, 64u, 128u, 200u, 255u}) {
            uint32_t part = scalePixel(kSource, cover);
            uint32_t got = blendPixel(part, kBackdrop, mode);
            EXPECT_EQ(alphaOf(got), 255u);
            for (int shift : {16, 8, 0}) {
                double d = kBackdrop >> shift & 0xFF, f = full >> shift & 0xFF;
                EXPECT_NEAR(double(got >> shift & 0xFF), d + (f - d) * cover / 255.0, 1.5)
                    << int(mode) << " cover " << cover << " channel " << shift;
            }
        }
        EXPECT_EQ(blendPixel(0x80402010, 0, mode), 0x80402010u) << int(mode);
        EXPECT_EQ(blendPixel(0, kBackdrop, mode), kBackdrop) << int(mode);
    }
}

// Premultiplied results stay valid (no colour above its alpha) for half-clear pixels on both sides.
TEST(BlendModes, ResultsStayPremultiplied) {
    const uint32_t pixels[] = {0x80806040, 0x40404040, 0xFF102030, 0x10100000, 0xC0C0C0C0};
    for (BlendMode mode : kSeparable)
        for (uint32_t s : pixels)
            for (uint32_t d : pixels) {
                uint32_t r = blendPixel(s, d, mode);
                EXPECT_LE(redOf(r), alphaOf(r));
                EXPECT_LE(greenOf(r), alphaOf(r));
                EXPECT_LE(blueOf(r), alphaOf(r));
                EXPECT_EQ(alphaOf(r), alphaOf(s) + alphaOf(d) - div255(alphaOf(s) * alphaOf(d)));
            }
}

TEST(BlendModes, LayersMeetWhereTheyOverlap) {
    struct Case {
        BlendMode mode;
        uint32_t outside, inside;
    };
    // A 4-pixel backdrop row, a source over its middle two: alpha clears what the source does not cover.
    const Case cases[] = {{BlendMode::Multiply, kBackdrop, 0xFF4E3B31},
                          {BlendMode::Alpha, 0, kBackdrop},
                          {BlendMode::Erase, kBackdrop, 0}};
    for (const Case& c : cases) {
        PixelLayer backdrop = PixelLayer::covering({10, 5, 14, 6});
        std::fill(backdrop.pixels.begin(), backdrop.pixels.end(), kBackdrop);
        PixelLayer source = PixelLayer::covering({11, 4, 13, 7});
        std::fill(source.pixels.begin(), source.pixels.end(), kSource);
        blendLayer(PixelView::of(backdrop), source, c.mode);
        EXPECT_EQ(backdrop.pixels, (std::vector<uint32_t>{c.outside, c.inside, c.inside, c.outside}))
            << int(c.mode);
    }
}

// Whole rows (noise with runs of clear and opaque pixels, of lengths that leave a few pixels over after
// groups of four) blend exactly as pixel by pixel, in every mode.
TEST(BlendModes, RowsBlendAsSinglePixels) {
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    PixelLayer source = PixelLayer::covering({0, 0, 23, 3}), backdrop = PixelLayer::covering({0, 0, 23, 3});
    for (size_t i = 0; i < source.pixels.size(); ++i) {
        uint32_t a = (i / 4) % 3 == 0 ? 0 : (i / 4) % 3 == 1 ? 255 : next() % 256;
        source.pixels[i] = premultiplied(a, next() % 256, next() % 256, next() % 256);
        backdrop.pixels[i] = premultiplied(next() % 256, next() % 256, next() % 256, next() % 256);
    }
    for (int m = int(BlendMode::Normal); m <= int(BlendMode::HardLight); ++m) {
        PixelLayer blended = backdrop;
        blendLayer(PixelView::of(blended), source, BlendMode(m));
        for (size_t i = 0; i < source.pixels.size(); ++i)
            ASSERT_EQ(blended.pixels[i], blendPixel(source.pixels[i], backdrop.pixels[i], BlendMode(m)))
                << "mode " << m << " pixel " << i;
    }
}
