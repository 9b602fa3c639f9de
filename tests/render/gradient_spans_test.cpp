// Gradient spans, pixel by pixel: a matrix that puts pixel x's centre at the table entry x, so a span
// shows which entry each pixel took, for linear and radial gradients long enough for the four-pixel
// loop and its tail, and past both ends of the table where the pad spread holds the end colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/render/paint_style.h"

namespace spoolmar {
namespace {

TEST(GradientSpans, EachPixelTakesTheEntryAtItsCentre) {
    auto table = std::make_shared<GradientTable>();
    for (int i = 0; i < 256; ++i)
        (*table)[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255};
    struct Case {
        PaintKind kind;
        int x; // the span's first pixel
    };
    for (const Case& c :
         {Case{PaintKind::Linear, 3}, Case{PaintKind::Linear, -20}, Case{PaintKind::Linear, 230},
          Case{PaintKind::Radial, 3}, Case{PaintKind::Radial, 240}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.kind == PaintKind::Linear ? "linear" : "radial") << " from " << c.x);
        PaintStyle paint;
        paint.kind = c.kind;
        paint.table = table;
        // Linear: entry = (u / 16384 + 1) / 2 * 255; radial: entry = |u| / 16384 * 255. Either way the
        // centre of pixel x (at x + 0.5) lands on entry x.
        const double perPixel = c.kind == PaintKind::Linear ? 32768.0 / 255 : 16384.0 / 255;
        const double start = c.kind == PaintKind::Linear ? -16384 : 0;
        paint.inverse = Matrix{perPixel, 0, 0, 1, start - 0.5 * perPixel, 0};
        constexpr unsigned kLength = 37;
        std::vector<PremulColor> out(kLength);
        paint.generate(out.data(), c.x, 0, kLength);
        for (unsigned i = 0; i < kLength; ++i) {
            const int x = c.x + int(i);
            const int entry = c.kind == PaintKind::Radial && x < 0 ? -x : x;
            const PremulColor want = (*table)[static_cast<size_t>(std::clamp(entry, 0, 255))];
            EXPECT_EQ(out[i].r, want.r) << "pixel " << x;
            EXPECT_EQ(out[i].g, want.g) << "pixel " << x;
        }
    }
}

} // namespace
} // namespace spoolmar
