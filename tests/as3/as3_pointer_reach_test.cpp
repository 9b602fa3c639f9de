// Where an ActionScript 3 movie's pointer reaches a sprite: only inside its scrollRect and at its moved
// content, over its opaqueBackground's box, and where its mask covers. Each probe is asked of
// hitTestPoint(x, y, true) and clicked (a click listener logs it); both must agree with the answer
// worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

struct Probe {
    int x, y; // stage pixels (the 100 x 100 stage is the output)
    bool hit;
};

avm2test::MethodDef logClick() {
    return {.name = "Main.log",
            .params = {"*"},
            .code = "findpropstrict trace\npushstring \"click\"\ncallpropvoid trace 1\nreturnvoid"};
}

// `m` (the stage's left half, for a mask) and over it `box` (a grey 40 x 40 square drawn at 20, 20 in
// it) are made, `setup` runs, then hitTestPoint is traced at every probe and each probe is clicked.
void expectReach(const std::string& setup, const std::vector<Probe>& probes, const char* name) {
    SCOPED_TRACE(name);
    std::string code = newSprite("m", "getlocal0\n", 0, 0, 50, 100, 0) +
                       newSprite("box", "getlocal0\n", 20, 20, 40, 40, 8421504) + setup +
                       "getlocal0\ngetproperty box\npushstring \"click\"\ngetlocal0\ngetproperty log\n"
                       "callpropvoid addEventListener 2\n";
    for (const Probe& p : probes)
        code += "findpropstrict trace\ngetlocal0\ngetproperty box\npushint " + std::to_string(p.x) +
                "\npushint " + std::to_string(p.y) +
                "\npushtrue\ncallproperty hitTestPoint 3\ncallpropvoid trace 1\n";
    auto p = play(movieWith({mainClass(code, {logClick()}, {slot("box"), slot("m"), slot("c")})}));
    ASSERT_TRUE(p->session);
    ASSERT_EQ(p->lines.size(), probes.size()) << p->joined();
    for (size_t k = 0; k < probes.size(); ++k)
        EXPECT_EQ(p->lines[k], probes[k].hit ? "true" : "false")
            << "hitTestPoint at " << probes[k].x << "," << probes[k].y;
    MovieSession& s = *p->session;
    for (const Probe& probe : probes) {
        p->lines.clear();
        s.mouseMove(probe.x, probe.y, 100, 100);
        s.mouseButton(true, probe.x, probe.y, 100, 100);
        s.mouseButton(false, probe.x, probe.y, 100, 100);
        EXPECT_EQ(p->joined(), probe.hit ? "click" : "") << "click at " << probe.x << "," << probe.y;
    }
}

} // namespace

// box.scrollRect = new Rectangle(20, 0, 40, 40): the window is the stage's 0..40 each way, and the
// square moves 20 left, to x 0..40, y 20..60; only y 20..40 of it shows.
TEST(As3PointerReach, AScrollRectShowsItsMovedContentOnly) {
    expectReach("getlocal0\ngetproperty box\nfindpropstrict flash.geom::Rectangle\npushbyte 20\npushbyte 0\n"
                "pushbyte 40\npushbyte 40\nconstructprop flash.geom::Rectangle 4\nsetproperty scrollRect\n",
                {{30, 30, true},   // window and moved square
                 {50, 30, false},  // where the unmoved square is, right of the window
                 {10, 10, false},  // in the window, above the moved square
                 {30, 50, false}}, // the moved square, below the window
                "scrollRect");
}

// A child square `c` at 70, 70 (10 wide) widens the box to 20..80; with opaqueBackground set the
// empty part between the two squares takes the mouse too.
TEST(As3PointerReach, AnOpaqueBackgroundIsHitOverItsBox) {
    const std::string second = newSprite("c", "getlocal0\ngetproperty box\n", 70, 70, 10, 10, 8421504);
    expectReach(second, {{30, 30, true}, {66, 66, false}, {75, 75, true}}, "no background");
    expectReach(second + "getlocal0\ngetproperty box\npushint 65280\nsetproperty opaqueBackground\n",
                {{30, 30, true}, {66, 66, true}, {85, 50, false}}, "background");
}

// box.mask = m (the stage's left half): the square is reached at x 20..50 only; m itself takes no mouse.
TEST(As3PointerReach, AMaskedSpriteIsHitWhereItsMaskCovers) {
    expectReach("getlocal0\ngetproperty box\ngetlocal0\ngetproperty m\nsetproperty mask\n",
                {{30, 30, true}, {55, 30, false}, {45, 55, true}, {10, 50, false}}, "mask");
}
