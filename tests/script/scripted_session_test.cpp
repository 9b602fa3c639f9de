// A scripted movie through the renderer's session, as the control and spoolmar-render use it: the
// mouse over a real button shape (hit-tested), its release action, and a script stopping the movie.
#include "assembler.h"

#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace spoolmar::script::test {
namespace {

// A 100 x 100 pixel stage with a button over its left half: release goes to frame 4 and stops.
swf::Bytes buttonMovie() {
    swf::MovieWriter w(6, {0, 2000, 0, 2000}, 12);
    swf::ShapeBuilder s;
    uint32_t fill = s.addFill(swf::solid({0, 0, 255, 255}));
    s.rectangle(0, 0, 1000, 2000, fill);
    w.defineShape(1, s);
    ButtonRecord record;
    record.states = kButtonUp | kButtonOver | kButtonDown | kButtonHitTest;
    record.characterId = 1;
    record.depth = 1;
    Asm release;
    release.gotoFrame(3).op(Op::Stop);
    w.defineButton(2, {record}, {{kCondOverDownToOverUp, release.bytes()}});
    Asm stop;
    stop.op(Op::Stop);
    w.place({.depth = 1, .character = uint16_t(2)});
    w.doAction(stop.bytes()).showFrame(6);
    return w.bytes();
}

TEST(ScriptedSession, AClickOnTheButtonRunsItsReleaseAction) {
    std::string error;
    auto session = MovieSession::fromBytes(buttonMovie(), &error);
    ASSERT_TRUE(session) << error;
    EXPECT_TRUE(session->hasScripts());
    session->advance(3);
    EXPECT_EQ(session->frame(), 0); // the first frame's stop()

    // Outside the button (right half of a 200 x 200 output): nothing happens.
    session->mouseMove(150, 100, 200, 200);
    session->mouseButton(true, 150, 100, 200, 200);
    session->mouseButton(false, 150, 100, 200, 200);
    EXPECT_EQ(session->frame(), 0);

    session->mouseMove(50, 100, 200, 200);
    session->mouseButton(true, 50, 100, 200, 200);
    session->mouseButton(false, 50, 100, 200, 200);
    EXPECT_EQ(session->frame(), 3);
    session->advance(2);
    EXPECT_EQ(session->frame(), 3);
}

TEST(ScriptedSession, ALongScriptIsReportedOnce) {
    swf::MovieWriter w(6);
    Asm endless;
    endless.label("top").jump("top");
    w.doAction(endless.bytes()).showFrame(2);
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error);
    ASSERT_TRUE(session) << error;
    EXPECT_TRUE(session->takeScriptStopped());
    EXPECT_FALSE(session->takeScriptStopped());
    session->advance(1);
    EXPECT_EQ(session->frame(), 1);
}

// A sprite "box" over the left half; box.onRelease = function () { _root.gotoAndStop(3); }
TEST(ScriptedSession, AClipWithMouseHandlersActsAsAButton) {
    swf::MovieWriter w(6, {0, 2000, 0, 2000}, 12);
    swf::ShapeBuilder s;
    uint32_t fill = s.addFill(swf::solid({0, 128, 0, 255}));
    s.rectangle(0, 0, 1000, 2000, fill);
    w.defineShape(1, s);
    swf::Sprite box;
    box.place({.depth = 1, .character = uint16_t(1)}).showFrame();
    w.defineSprite(2, box);
    w.place({.depth = 1, .character = uint16_t(2), .name = std::string("box")});
    Asm handler, a;
    handler.push({3.0, 1.0, "_root"})
        .op(Op::GetVariable)
        .push({"gotoAndStop"})
        .op(Op::CallMethod)
        .op(Op::Pop);
    a.get("box").push({"onRelease"}).defineFunction("", {}, handler).op(Op::SetMember).op(Op::Stop);
    w.doAction(a.bytes()).showFrame(5);
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error);
    ASSERT_TRUE(session) << error;
    for (double x : {150.0, 50.0}) { // outside the box, then inside
        session->mouseMove(x, 100, 200, 200);
        session->mouseButton(true, x, 100, 200, 200);
        session->mouseButton(false, x, 100, 200, 200);
    }
    EXPECT_EQ(session->frame(), 2);
}

// A triangle clip: hitTest(x, y, true) asks the shape, hitTest(x, y) its bounds.
TEST(ScriptedSession, HitTestWithTheShapeFlagFollowsTheShape) {
    swf::MovieWriter w(6, {0, 2000, 0, 2000}, 12);
    swf::ShapeBuilder tri;
    uint32_t fill = tri.addFill(swf::solid({0, 0, 0, 255}));
    tri.setFill1(fill).moveTo(0, 0).lineTo(1000, 0).lineTo(0, 1000).lineTo(0, 0);
    w.defineShape(1, tri);
    swf::Sprite sprite;
    sprite.place({.depth = 1, .character = uint16_t(1)}).showFrame();
    w.defineSprite(2, sprite);
    w.place({.depth = 1, .character = uint16_t(2), .name = std::string("tri")});
    // r = ""; r += tri.hitTest(x, y, shape) for each probe; r == "truefalsetruefalse" ? gotoAndStop(3) :
    // stop()
    Asm a;
    a.set("r", "");
    struct {
        double x, y;
        bool shape;
    } probes[] = {{10, 10, true}, {40, 40, true}, {40, 40, false}, {80, 80, false}};
    for (auto& p : probes) {
        a.push({"r"}).get("r");
        a.push({p.shape, p.y, p.x, 3.0, "tri"}).op(Op::GetVariable).push({"hitTest"}).op(Op::CallMethod);
        a.op(Op::Add2).op(Op::SetVariable);
    }
    a.get("r").push({"truefalsetruefalse"}).op(Op::StringEquals).op(Op::Not).ifTrue("end");
    a.gotoFrame(2).label("end").op(Op::Stop);
    w.doAction(a.bytes()).showFrame(4);
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error);
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(session->frame(), 2);
}

// _root.createEmptyMovieClip("c", 1); c.beginFill(0xFF0000); c.moveTo(...); c.lineTo(...) x3; with
// `secondPart`, c.moveTo(70, 10) and three lines more, a second square in the same fill; c.endFill()
swf::Bytes drawingMovie(bool clockwise, bool secondPart = false) {
    swf::MovieWriter w(6, {0, 2000, 0, 2000}, 12);
    Asm a;
    a.push({1.0, "c", 2.0, "_root"}).op(Op::GetVariable).push({"createEmptyMovieClip"}).op(Op::CallMethod);
    a.op(Op::Pop);
    auto call = [&](const char* method, std::initializer_list<double> args) {
        for (auto it = std::rbegin(args); it != std::rend(args); ++it)
            a.push({*it});
        a.push({double(args.size()), "c"}).op(Op::GetVariable).push({method}).op(Op::CallMethod).op(Op::Pop);
    };
    call("beginFill", {16711680.0, 100.0});
    call("moveTo", {10, 10});
    if (clockwise) {
        call("lineTo", {60, 10});
        call("lineTo", {60, 60});
        call("lineTo", {10, 60});
    } else {
        call("lineTo", {10, 60});
        call("lineTo", {60, 60});
        call("lineTo", {60, 10});
    }
    if (secondPart) {
        call("moveTo", {70, 10});
        call("lineTo", {90, 10});
        call("lineTo", {90, 40});
        call("lineTo", {70, 40});
    }
    call("endFill", {});
    a.op(Op::Stop);
    w.doAction(a.bytes()).showFrame();
    return w.bytes();
}

TEST(ScriptedSession, DrawingMethodsFillWhateverTheDirection) {
    for (bool clockwise : {true, false}) {
        std::string error;
        auto session = MovieSession::fromBytes(drawingMovie(clockwise), &error);
        ASSERT_TRUE(session) << error;
        RenderOptions options;
        options.threads = 1;
        QImage image = session->renderAtStageSize(options);
        ASSERT_EQ(image.width(), 100);
        EXPECT_EQ(image.pixel(35, 35), qRgb(255, 0, 0)) << (clockwise ? "clockwise" : "anticlockwise");
        EXPECT_EQ(image.pixel(80, 80), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(35, 80), qRgb(255, 255, 255));
    }
}

TEST(ScriptedSession, AMoveInsideAFillClosesThePartBeforeIt) {
    // Each part is closed back to its own start: nothing is filled between the two squares.
    std::string error;
    auto session = MovieSession::fromBytes(drawingMovie(true, true), &error);
    ASSERT_TRUE(session) << error;
    RenderOptions options;
    options.threads = 1;
    QImage image = session->renderAtStageSize(options);
    EXPECT_EQ(image.pixel(35, 35), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(80, 25), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(65, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(80, 50), qRgb(255, 255, 255));
}

// The stage filled by _root.beginGradientFill(type, [red, blue], [100, 100], [0, 255], box of the stage).
swf::Bytes gradientMovie(const char* type) {
    swf::MovieWriter w(8, {0, 2000, 0, 2000}, 12);
    Asm a;
    a.push({"matrixType", "box", "x", 0.0, "y", 0.0, "w", 100.0, "h", 100.0, "r", 0.0, 6.0})
        .op(Op::InitObject);
    a.push({255.0, 0.0, 2.0}).op(Op::InitArray).push({100.0, 100.0, 2.0}).op(Op::InitArray);
    a.push({255.0, 16711680.0, 2.0}).op(Op::InitArray);
    a.push({type, 5.0, "_root"})
        .op(Op::GetVariable)
        .push({"beginGradientFill"})
        .op(Op::CallMethod)
        .op(Op::Pop);
    auto call = [&](const char* method, double x, double y) {
        a.push({y, x, 2.0, "_root"}).op(Op::GetVariable).push({method}).op(Op::CallMethod).op(Op::Pop);
    };
    call("moveTo", 0, 0);
    call("lineTo", 100, 0);
    call("lineTo", 100, 100);
    call("lineTo", 0, 100);
    call("lineTo", 0, 0);
    a.push({0.0, "_root"}).op(Op::GetVariable).push({"endFill"}).op(Op::CallMethod).op(Op::Pop).op(Op::Stop);
    w.doAction(a.bytes()).showFrame();
    return w.bytes();
}

TEST(ScriptedSession, GradientFillsShadeFromStopToStop) {
    struct Case {
        const char* type;
        int x, y;
        bool reddish; // more red than blue there
    };
    const Case cases[] = {{"linear", 3, 50, true},
                          {"linear", 96, 50, false},
                          {"linear", 3, 96, true},
                          {"radial", 50, 50, true},
                          {"radial", 3, 3, false}};
    for (const auto& c : cases) {
        std::string error;
        auto session = MovieSession::fromBytes(gradientMovie(c.type), &error);
        ASSERT_TRUE(session) << error;
        RenderOptions options;
        options.threads = 1;
        QImage image = session->renderAtStageSize(options);
        QRgb p = image.pixel(c.x, c.y);
        EXPECT_EQ(qGreen(p), 0) << c.type << " " << c.x << "," << c.y;
        EXPECT_EQ(qRed(p) > qBlue(p), c.reddish)
            << c.type << " " << c.x << "," << c.y << " " << std::hex << p;
        EXPECT_GT(qRed(p) + qBlue(p), 200) << c.type; // a gradient colour, not the white stage
    }
    // Halfway along the linear one, the two colours mix evenly.
    auto session = MovieSession::fromBytes(gradientMovie("linear"), nullptr);
    ASSERT_TRUE(session);
    RenderOptions options;
    options.threads = 1;
    QRgb mid = session->renderAtStageSize(options).pixel(50, 50);
    EXPECT_NEAR(qRed(mid), qBlue(mid), 12) << std::hex << mid;
}

// A field a script made shows its text in its box, and nothing outside it.
TEST(ScriptedSession, AScriptMadeTextFieldShowsItsText) {
    if (!QGuiApplication::instance()) { // device text needs the GUI application for its fonts
        static int argc = 1;
        static char name[] = "scripted_session_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives as long as the test program
    }
    swf::MovieWriter w(6, {0, 2000, 0, 2000}, 12);
    Asm a;
    a.push({30.0, 80.0, 10.0, 10.0, 1.0, "label", 6.0, "_root"}).op(Op::GetVariable);
    a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
    a.get("label").push({"text", "WWWW"}).op(Op::SetMember).op(Op::Stop);
    w.doAction(a.bytes()).showFrame();
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error);
    ASSERT_TRUE(session) << error;
    RenderOptions options;
    options.threads = 1;
    QImage image = session->renderAtStageSize(options);
    ASSERT_EQ(image.width(), 100);
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++(x >= 10 && x < 90 && y >= 10 && y < 40 ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace spoolmar::script::test
