// Static texts as their CSMTextSettings draw them: glyph edges thickened or sharpened by the
// thickness and sharpness of advanced anti-aliasing, and glyphs fitted to the pixel grid. Movies of a
// 100 x 100 white stage.
#include "render_helpers.h"

#include <cstring>

namespace rendertest {
namespace {

void putU16(swf::Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
}
void putFloat(swf::Bytes& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int shift : {0, 8, 16, 24})
        out.push_back(uint8_t(bits >> shift));
}
// CSMTextSettings of character `id`: anti-aliasing for readability or not, grid fitting 0..2.
swf::Bytes csmSettings(uint16_t id, bool advanced, int gridFit, float thickness, float sharpness) {
    swf::Bytes out;
    putU16(out, id);
    out.push_back(uint8_t((advanced ? 1 : 0) << 6 | gridFit << 3));
    putFloat(out, thickness);
    putFloat(out, sharpness);
    out.push_back(0);
    return out;
}
// An IEEE half-precision float of a whole number below 2048.
uint16_t half(int v) {
    if (v == 0)
        return 0;
    int exponent = 0;
    while ((v >> (exponent + 1)) != 0)
        ++exponent;
    int mantissa = ((v << 10) >> exponent) & 0x3FF;
    return uint16_t((exponent + 15) << 10 | mantissa);
}

struct Settings {
    bool advanced = true;
    int gridFit = 0;
    float thickness = 0, sharpness = 0;
};

// A black glyph of the DefineFont3 font 5 drawn 20 pixels high by a DefineText with its pen at
// (penX, penY) twips, with CSMTextSettings when `settings` are given. The glyph is a bar spanning
// barLeft..barRight of the 1024 units its zones count in, from the baseline up a whole em.
swf::MovieWriter textMovie(std::optional<Settings> settings, int barLeft, int barRight, int penX, int penY,
                           bool zones) {
    swf::MovieWriter w = squareMovie(8);
    swf::Font font;
    font.version = 3;
    font.name = "Bar";
    font.glyphs.resize(1);
    font.glyphs[0].rectangle(barLeft * 20, -1024 * 20, barRight * 20, 0, 1);
    font.codes = {'I'};
    font.hasLayout = true;
    font.ascent = 1024 * 20;
    font.advances = {1024 * 20};
    font.bounds = {{barLeft * 20, barRight * 20, -1024 * 20, 0}};
    w.defineFont(5, font);
    if (zones) {
        // DefineFontAlignZones: the bar across and its height, both in use.
        swf::Bytes z;
        putU16(z, 5);
        z.push_back(0);
        z.push_back(2);
        for (int v : {barLeft, barRight - barLeft, 0, 1024})
            putU16(z, half(v));
        z.push_back(0x03);
        w.tag(spoolmar::TagCode::DefineFontAlignZones, z);
    }
    TextRecord rec;
    rec.fontId = 5;
    rec.color = {0, 0, 0, 255};
    rec.height = 400;
    rec.x = int16_t(penX);
    rec.y = int16_t(penY);
    rec.glyphs = {{0, 400}};
    w.defineText(6, {0, 2000, 0, 2000}, Matrix{}, {rec}, 2);
    if (settings)
        w.tag(spoolmar::TagCode::CSMTextSettings, csmSettings(6, settings->advanced, settings->gridFit,
                                                              settings->thickness, settings->sharpness));
    w.place({.depth = 1, .character = 6});
    w.showFrame();
    return w;
}

// The bar's left edge stands a quarter into column 2 (its pen 1.5 pixels in, the bar from 64 of
// 1024 units, 1.25 pixels at 20 pixels an em): that column's coverage 64 of 255 goes through the curve c' =
// s(c^g), g = 2^(-thickness / 200), s(u) = u^k / (u^k + (1 - u)^k), k = 2^(sharpness / 200). The bar's inside
// stays black, and text anti-aliased without the readability renderer keeps its edges.
TEST(TextEdges, ThicknessAndSharpnessBendTheEdgeCoverage) {
    struct Case {
        const char* what;
        std::optional<Settings> settings;
        int edgeRed; // of the quarter-covered pixel: 255 - its coverage
    } cases[] = {
        {"no settings", std::nullopt, 191},
        {"0 / 0", Settings{}, 191},
        {"thicker", Settings{.thickness = 200}, 127},  // sqrt(0.25) = 0.5
        {"thinner", Settings{.thickness = -200}, 239}, // 0.25^2 = 0.0625
        {"sharper", Settings{.sharpness = 400}, 252},  // 0.25^4 / (0.25^4 + 0.75^4) = 0.012
        {"softer", Settings{.sharpness = -400}, 145},  // 0.707 / (0.707 + 0.930) = 0.432
        {"normal anti-aliasing", Settings{.advanced = false, .thickness = 200}, 191},
    };
    for (const Case& c : cases) {
        QImage image = render(textMovie(c.settings, 64, 512, 30, 600, false));
        ASSERT_FALSE(image.isNull()) << c.what;
        EXPECT_NEAR(image.pixelColor(2, 20).red(), c.edgeRed, 3) << c.what;
        EXPECT_EQ(image.pixelColor(6, 20).red(), 0) << c.what << ": inside";
        EXPECT_EQ(image.pixelColor(30, 20).red(), 255) << c.what << ": outside";
    }
    // Settings of 0 / 0 draw exactly the pixels of no settings.
    EXPECT_EQ(render(textMovie(Settings{}, 64, 512, 30, 600, false)),
              render(textMovie(std::nullopt, 64, 512, 30, 600, false)));
}

// The bar spans 26..77 of 1024 units, 0.51 to 1.50 pixels right of a pen 2 pixels in, and 20 pixels
// up from a baseline at 30.5 pixels. Fitted to pixels, the baseline goes to 31, the stem to column 3
// alone and its top to row 11; sub-pixel fitting leaves it across as it was.
TEST(TextEdges, StaticTextFitsToTheGrid) {
    struct Case {
        int gridFit;
        int col2, col3;   // darkness (255 - red) of columns 2 and 3 at row 20
        int row10, row30; // how much of rows 10 and 30 the bar covers down, of 255
    } cases[] = {
        {0, 125, 127, 127, 127},
        {1, 0, 255, 0, 255},
        {2, 125, 127, 0, 255},
    };
    for (const Case& c : cases) {
        QImage image = render(textMovie(Settings{.gridFit = c.gridFit}, 26, 77, 40, 610, true));
        ASSERT_FALSE(image.isNull());
        auto dark = [&](int x, int y) { return 255 - image.pixelColor(x, y).red(); };
        EXPECT_NEAR(dark(2, 20), c.col2, 8) << "grid fit " << c.gridFit;
        EXPECT_NEAR(dark(3, 20), c.col3, 8) << "grid fit " << c.gridFit;
        EXPECT_NEAR(dark(3, 10), c.row10 * c.col3 / 255, 8) << "grid fit " << c.gridFit;
        EXPECT_NEAR(dark(3, 30), c.row30 * c.col3 / 255, 8) << "grid fit " << c.gridFit;
    }
}

} // namespace
} // namespace rendertest
