// Opaque backgrounds and scroll windows, drawn: a background fills the instance's bounds behind it
// (from PlaceObject3 or a script's opaqueBackground), a scroll window shows the content through a
// rectangle of the instance's space at its origin, moved by the window's origin. 100 x 100 stage on
// white.
#include "render_helpers.h"
#include "tests/script/script_calls.h"

using namespace rendertest;
using namespace spoolmar::script::test;

// A sprite of two red squares 10 pixels wide, 20 apart, placed at (20, 20) with a green background:
// the gap between them is green, what lies beyond their bounds white.
TEST(ClipWindow, PlacedBackgroundFillsTheBounds) {
    for (bool withBackground : {true, false}) {
        auto m = squareMovie();
        m.defineShape(1, rect(0, 0, 200, 200, swf::solid(kRed)));
        swf::Sprite s;
        s.place({.depth = 1, .character = 1});
        s.place({.depth = 2, .character = 1, .matrix = Matrix::translate(600, 0)});
        s.showFrame();
        m.defineSprite(5, s);
        swf::Place place{.depth = 1, .character = 5, .matrix = Matrix::translate(400, 400)};
        if (withBackground)
            place.backgroundColor = RGBA{0, 255, 0, 255};
        m.placeObject3(place);
        m.showFrame();
        const QImage image = render(m);
        const RGBA gap = withBackground ? kGreen : kWhite;
        expectProbes(image,
                     {{25, 25, kRed},
                      {35, 25, gap},
                      {45, 25, gap},
                      {55, 25, kRed},
                      {35, 32, kWhite},
                      {15, 25, kWhite},
                      {62, 25, kWhite}},
                     withBackground ? "background" : "none");
    }
}

// A clip holding a red square from 20 to 80, moved to (50, 50) and seen through the window (10, 10,
// 30, 30): the stage shows its (10..40, 10..40) at 50..80, so red from 60 on and nothing past 80.
TEST(ClipWindow, ScrollRectClipsAndMovesTheContent) {
    for (bool withBackground : {false, true}) {
        Calls s;
        s.call(nullptr, "_root", "createEmptyMovieClip", {"c", 1.0});
        s.call(nullptr, "c", "beginFill", {16711680.0, 100.0});
        s.call(nullptr, "c", "moveTo", {20.0, 20.0});
        for (auto [x, y] : {std::pair{80.0, 20.0}, {80.0, 80.0}, {20.0, 80.0}, {20.0, 20.0}})
            s.call(nullptr, "c", "lineTo", {x, y});
        s.call(nullptr, "c", "endFill");
        s.set("c", "_x", 50.0).set("c", "_y", 50.0);
        s.make("r", "flash.geom.Rectangle", {10.0, 10.0, 30.0, 30.0}).set("c", "scrollRect", Var{"r"});
        if (withBackground)
            s.set("c", "opaqueBackground", 65280.0);
        auto m = squareMovie();
        m.doAction(s.done()).showFrame();
        const QImage image = render(m);
        const RGBA empty = withBackground ? kGreen : kWhite;
        expectProbes(image,
                     {{55, 55, empty},
                      {58, 70, empty},
                      {62, 62, kRed},
                      {78, 78, kRed},
                      {82, 70, kWhite},
                      {70, 82, kWhite},
                      {45, 70, kWhite},
                      {25, 25, kWhite}},
                     withBackground ? "window with background" : "window");
    }
}
