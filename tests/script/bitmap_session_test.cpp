// Filters, transforms and BitmapData of version 8 scripts through the session, read back as
// pixels: a blur a script gives a clip softens its edge and stays when the clip moves, filters read
// back are copies, BitmapData draws a clip and shows on the stage.
#include "script_calls.h"

#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

#include <QImage>
#include <gtest/gtest.h>

namespace spoolmar::script::test {
namespace {

struct Shown {
    QImage image;
    std::vector<std::string> lines;
};

// A 100 x 100 white stage whose one frame runs `s` after a red square from (20, 20) to (80, 80)
// is drawn into the clip _root.c.
Shown play(Calls& s, const std::function<void(swf::MovieWriter&)>& more = {}) {
    swf::MovieWriter w(8, {0, 2000, 0, 2000}, 12);
    if (more)
        more(w);
    w.doAction(s.done()).showFrame();
    Shown shown;
    MovieSession::Options options;
    options.scriptOutput = [&shown](const std::string& line) { shown.lines.push_back(line); };
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error, options);
    EXPECT_TRUE(session) << error;
    if (!session)
        return shown;
    RenderOptions render;
    render.threads = 1;
    shown.image = session->renderAtStageSize(render);
    return shown;
}

Calls& redSquare(Calls& s) {
    s.call(nullptr, "_root", "createEmptyMovieClip", {"c", 1.0});
    s.call(nullptr, "c", "beginFill", {16711680.0, 100.0});
    s.call(nullptr, "c", "moveTo", {20.0, 20.0});
    for (auto [x, y] : {std::pair{80.0, 20.0}, {80.0, 80.0}, {20.0, 80.0}, {20.0, 20.0}})
        s.call(nullptr, "c", "lineTo", {x, y});
    s.call(nullptr, "c", "endFill");
    return s;
}

bool white(QRgb p) {
    return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255;
}

TEST(ScriptedFilters, ABlurSoftensTheEdgeAndStaysWhenTheClipMoves) {
    struct Case {
        bool blur;
        double moveTo; // _x after the filter is set
        int outside;   // a pixel left of the edge, and one inside it
        int inside;
    };
    for (const Case& c : {Case{false, 0, 18, 22}, Case{true, 0, 18, 22}, Case{true, 10, 28, 32}}) {
        Calls s;
        redSquare(s);
        if (c.blur) {
            s.make("f", "flash.filters.BlurFilter", {8.0, 8.0, 1.0}).array("list", {Var{"f"}});
            s.set("c", "filters", Var{"list"});
        }
        s.set("c", "_x", c.moveTo);
        Shown shown = play(s);
        ASSERT_FALSE(shown.image.isNull());
        const QRgb out = shown.image.pixel(c.outside, 50), in = shown.image.pixel(c.inside, 50);
        EXPECT_EQ(white(out), !c.blur) << c.blur << " " << c.moveTo << " " << std::hex << out;
        EXPECT_EQ(qGreen(in) < 255 && qRed(in) == 255, true) << std::hex << in;
        if (c.blur) {
            EXPECT_GT(qGreen(in), 0) << "the inside of the edge mixes with the white " << std::hex << in;
            EXPECT_EQ(shown.image.pixel(50, 50), qRgb(255, 0, 0)); // the middle stays red
        } else {
            EXPECT_EQ(in, qRgb(255, 0, 0));
        }
    }
}

TEST(ScriptedFilters, FiltersReadBackAreCopies) {
    Calls s;
    redSquare(s);
    s.make("f", "flash.filters.GlowFilter", {255.0, 1.0, 10.0, 10.0}).array("list", {Var{"f"}});
    s.set("c", "filters", Var{"list"});
    s.set("f", "blurX", 30.0);                    // the clip took a copy
    s.get("c.filters").assembler().op(Op::Trace); // one GlowFilter
    s.call("g", "c", "filters").trace("c.filters.length").trace("c.filters.0.blurX");
    s.set("c.filters.0", "blurX", 40.0).trace("c.filters.0.blurX");
    s.trace("c.filters.0.color").trace("c.blendMode");
    s.set("c", "blendMode", "multiply").trace("c.blendMode");
    s.set("c", "blendMode", 8.0).trace("c.blendMode");
    s.set("c", "cacheAsBitmap", true).trace("c.cacheAsBitmap");
    Shown shown = play(s);
    ASSERT_GE(shown.lines.size(), 8u);
    EXPECT_EQ(shown.lines[0], "[object Object]");
    const std::vector<std::string> rest(shown.lines.begin() + 1, shown.lines.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"1", "10", "10", "255", "normal", "multiply", "add", "true"}));
}

TEST(ScriptedFilters, FiltersOfTheFileReadBack) {
    Calls s;
    s.trace("s.filters.length").trace("s.filters.0.blurX").trace("s.filters.0.quality");
    Shown shown = play(s, [](swf::MovieWriter& w) {
        swf::ShapeBuilder shape;
        shape.rectangle(0, 0, 400, 400, shape.addFill(swf::solid({0, 0, 255, 255})));
        w.defineShape(1, shape);
        swf::Sprite sprite;
        sprite.place({.depth = 1, .character = uint16_t(1)}).showFrame();
        w.defineSprite(2, sprite);
        BlurFilter blur;
        blur.blurX = 6, blur.blurY = 6, blur.passes = 2;
        w.place({.depth = 1,
                 .character = uint16_t(2),
                 .name = std::string("s"),
                 .filters = swf::filterList({blur})});
    });
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"1", "6", "2"}));
}

TEST(ScriptedTransform, MatrixAndColourMoveTheClip) {
    Calls s;
    redSquare(s);
    s.make("m", "flash.geom.Matrix", {1.0, 0.0, 0.0, 1.0, 10.0, 5.0});
    s.get("c.transform").assembler().push({"matrix"});
    s.args({Var{"m"}}).assembler().op(Op::Pop).op(Op::SetMember);
    s.trace("c._x").trace("c._y").trace("c.transform.matrix.tx");
    s.make("blue", "flash.geom.ColorTransform").set("blue", "rgb", 255.0);
    s.get("c.transform").assembler().push({"colorTransform"});
    s.args({Var{"blue"}}).assembler().op(Op::Pop).op(Op::SetMember);
    s.trace("c.transform.colorTransform.blueOffset").trace("c.transform.pixelBounds");
    Shown shown = play(s);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"10", "5", "10", "255", "(x=30, y=25, w=60, h=60)"}));
    EXPECT_EQ(shown.image.pixel(25, 50), qRgb(255, 255, 255));
    EXPECT_EQ(shown.image.pixel(85, 50), qRgb(0, 0, 255));
}

TEST(ScriptedBitmapData, DrawsAClipAndShowsOnTheStage) {
    Calls s;
    redSquare(s);
    s.make("b", "flash.display.BitmapData", {100.0, 100.0, false, 4294967295.0});
    s.call(nullptr, "b", "draw", {Var{"c"}});
    s.call("p", "b", "getPixel", {50.0, 50.0}).trace("p");
    s.call("p", "b", "getPixel", {10.0, 10.0}).trace("p");
    s.make("m", "flash.geom.Matrix", {1.0, 0.0, 0.0, 1.0, -20.0, 0.0})
        .make("moved", "flash.display.BitmapData", {100.0, 100.0, true, 0.0});
    s.call(nullptr, "moved", "draw", {Var{"c"}, Var{"m"}});
    s.call("p", "moved", "getPixel32", {70.0, 50.0}).trace("p");
    s.call("p", "moved", "getPixel32", {50.0, 50.0}).trace("p");
    // A blue bitmap shown over the square's corner, then changed after it was attached.
    s.make("blue", "flash.display.BitmapData", {10.0, 10.0, false, 4278190335.0});
    s.call(nullptr, "_root", "attachBitmap", {Var{"blue"}, 5.0});
    s.make("r", "flash.geom.Rectangle", {5.0, 0.0, 5.0, 10.0});
    s.call(nullptr, "blue", "fillRect", {Var{"r"}, 4278255360.0});
    Shown shown = play(s);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"16711680", "16777215", "0", "-65536"}));
    EXPECT_EQ(shown.image.pixel(2, 5), qRgb(0, 0, 255));
    EXPECT_EQ(shown.image.pixel(7, 5), qRgb(0, 255, 0));
    EXPECT_EQ(shown.image.pixel(12, 5), qRgb(255, 255, 255));
    EXPECT_EQ(shown.image.pixel(50, 50), qRgb(255, 0, 0));
}

TEST(ScriptedBitmapData, ApplyFilterWritesTheFilteredRectangleAtThePoint) {
    // A red 4 x 4 source through a colour matrix swapping red and blue, onto a white 4 x 4 bitmap at
    // (2, 2): only the target's lower right quarter turns blue; the source's corner (0, 0) lands at
    // (2, 2), what falls past the target is cut, and a source point outside gives nothing.
    Calls s;
    s.make("src", "flash.display.BitmapData", {4.0, 4.0, false, 4294901760.0})
        .make("dst", "flash.display.BitmapData", {4.0, 4.0, false, 4294967295.0});
    s.array("swap", {0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0,
                     1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0});
    s.make("f", "flash.filters.ColorMatrixFilter", {Var{"swap"}})
        .make("r", "flash.geom.Rectangle", {0.0, 0.0, 4.0, 4.0})
        .make("at", "flash.geom.Point", {2.0, 2.0});
    s.call("done", "dst", "applyFilter", {Var{"src"}, Var{"r"}, Var{"at"}, Var{"f"}}).trace("done");
    for (auto [x, y] : {std::pair{1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}, {3.0, 1.0}})
        s.call("p", "dst", "getPixel", {x, y}).trace("p");
    s.call("done", "dst", "applyFilter", {Var{"src"}, Var{"r"}, Var{"at"}, 5.0}).trace("done");
    Shown shown = play(s);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"0", "16777215", "255", "255", "16777215", "-1"}));
}

TEST(ScriptedBitmapData, FillsADrawingAndLoadsTheFilesBitmaps) {
    Calls s;
    s.call("tile", "flash.display.BitmapData", "loadBitmap", {"Tile"});
    s.trace("tile.width").call("p", "tile", "getPixel", {1.0, 1.0}).trace("p");
    s.call("none", "flash.display.BitmapData", "loadBitmap", {"missing"}).trace("none");
    s.make("green", "flash.display.BitmapData", {10.0, 10.0, false, 65280.0});
    s.call(nullptr, "_root", "createEmptyMovieClip", {"d", 2.0});
    s.make("m", "flash.geom.Matrix", {1.0, 0.0, 0.0, 1.0, 0.0, 0.0});
    s.call(nullptr, "d", "beginBitmapFill", {Var{"green"}, Var{"m"}, true});
    s.call(nullptr, "d", "moveTo", {0.0, 0.0});
    for (auto [x, y] : {std::pair{40.0, 0.0}, {40.0, 40.0}, {0.0, 40.0}, {0.0, 0.0}})
        s.call(nullptr, "d", "lineTo", {x, y});
    s.call(nullptr, "d", "endFill");
    Shown shown = play(s, [](swf::MovieWriter& w) {
        swf::LosslessBitmap bitmap; // 2 x 2, the lower right pixel blue, the others red
        bitmap.width = 2, bitmap.height = 2;
        bitmap.pixels = {0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255};
        w.defineBitsLossless(3, bitmap);
        w.exportAssets({{3, "tile"}});
    });
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"2", "255", "undefined"}));
    EXPECT_EQ(shown.image.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(shown.image.pixel(35, 35), qRgb(0, 255, 0)); // repeated
    EXPECT_EQ(shown.image.pixel(45, 45), qRgb(255, 255, 255));
}

// One drawing filled with two bitmaps in turn (and the first again): each fill shows its own.
TEST(ScriptedBitmapData, FillsOfOneDrawingKeepTheirBitmaps) {
    Calls s;
    s.make("green", "flash.display.BitmapData", {10.0, 10.0, false, 65280.0});
    s.make("blue", "flash.display.BitmapData", {10.0, 10.0, false, 255.0});
    s.make("m", "flash.geom.Matrix", {1.0, 0.0, 0.0, 1.0, 0.0, 0.0});
    s.call(nullptr, "_root", "createEmptyMovieClip", {"d", 2.0});
    const std::pair<const char*, double> squares[] = {{"green", 0}, {"blue", 30}, {"green", 60}};
    for (auto [bitmap, x0] : squares) {
        s.call(nullptr, "d", "beginBitmapFill", {Var{bitmap}, Var{"m"}, true});
        s.call(nullptr, "d", "moveTo", {x0, 0.0});
        for (auto [x, y] : {std::pair{x0 + 20, 0.0}, {x0 + 20, 20.0}, {x0, 20.0}, {x0, 0.0}})
            s.call(nullptr, "d", "lineTo", {x, y});
        s.call(nullptr, "d", "endFill");
    }
    Shown shown = play(s);
    EXPECT_EQ(shown.image.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(shown.image.pixel(40, 10), qRgb(0, 0, 255));
    EXPECT_EQ(shown.image.pixel(70, 10), qRgb(0, 255, 0));
    EXPECT_EQ(shown.image.pixel(25, 10), qRgb(255, 255, 255));
}

// What the renderer draws from the instance, stored as scripts set it: a displacement map kept with
// the filters, a background colour, a scroll window.
TEST(ScriptedFilters, StoredCompositingReadsBack) {
    Calls s;
    redSquare(s);
    s.make("f", "flash.filters.BlurFilter").make("d", "flash.filters.DisplacementMapFilter");
    s.array("list", {Var{"f"}, Var{"d"}}).set("c", "filters", Var{"list"});
    s.trace("c.filters.length").trace("c.filters.1.mode");
    s.trace("c.opaqueBackground").set("c", "opaqueBackground", 65280.0).trace("c.opaqueBackground");
    s.make("r", "flash.geom.Rectangle", {0.0, 0.0, 10.0, 10.0}).set("c", "scrollRect", Var{"r"});
    s.trace("c.scrollRect").set("c", "scrollRect", NullV{}).trace("c.scrollRect");
    s.array("none", {}).set("c", "filters", Var{"none"}).trace("c.filters.length");
    Shown shown = play(s);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"2", "wrap", "undefined", "65280",
                                                     "(x=0, y=0, w=10, h=10)", "undefined", "0"}));
}

} // namespace
} // namespace spoolmar::script::test
