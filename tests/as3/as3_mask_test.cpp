// DisplayObject.mask as drawn: the masked sprite shows only where the mask's shapes cover, the mask
// itself is not drawn, it is seen where it stands, and null (or the mask leaving the stage) ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

struct Probe {
    int x, y;
    QColor seen;
};

TEST(As3Mask, TheMaskedSpriteShowsWhereTheMaskCovers) {
    const QColor red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
    const std::string masked = "getlocal0\ngetproperty box\ngetlocal0\ngetproperty m\nsetproperty mask\n";
    struct Case {
        const char* name;
        std::string setup;
        std::vector<Probe> probes;
    };
    // m: blue, the stage's left half (x 0..50); over it box: a red square at 20..60 each way.
    const Case cases[] = {
        {"mask", masked, {{30, 30, red}, {45, 55, red}, {55, 30, white}, {10, 10, white}}},
        {"mask moved right by 30",
         masked + "getlocal0\ngetproperty m\npushint 30\nsetproperty x\n",
         {{25, 30, white}, {35, 10, white}, {55, 30, red}, {59, 59, red}, {75, 50, white}}},
        {"mask taken off",
         masked + "getlocal0\ngetproperty box\npushnull\nsetproperty mask\n",
         {{10, 10, blue}, {30, 30, red}, {55, 30, red}}},
        {"mask off the stage",
         masked + "getlocal0\ngetlocal0\ngetproperty m\ncallpropvoid removeChild 1\n",
         {{10, 10, white}, {55, 30, red}}},
        {"masked by itself",
         "getlocal0\ngetproperty box\ngetlocal0\ngetproperty box\nsetproperty mask\n",
         {{10, 10, blue}, {55, 30, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = newSprite("m", "getlocal0\n", 0, 0, 50, 100, 0x0000FF) +
                                 newSprite("box", "getlocal0\n", 20, 20, 40, 40, 0xFF0000) + c.setup;
        auto p = play(movieWith({mainClass(code, {}, {slot("box"), slot("m")})}));
        ASSERT_TRUE(p->session);
        const QImage image = frameOf(*p->session);
        for (const Probe& probe : c.probes)
            EXPECT_EQ(image.pixelColor(probe.x, probe.y), probe.seen) << "at " << probe.x << "," << probe.y;
    }
}

} // namespace
