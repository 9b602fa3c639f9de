// Where the pointer reaches a clip or a button through the session: only inside a scroll window and at
// its moved content, over an opaque background, and where a clip-depth mask or a script mask covers.
// Each probe is clicked (does the clip's onRelease, or the button's release action, run?) and asked of
// hitTest(x, y, true); both must agree with the hand-worked answer.
#include "assembler.h"

#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace spoolmar::script::test {
namespace {

// Stage pixels to twips.
constexpr int32_t px(double v) {
    return int32_t(v * 20);
}

struct Probe {
    double x, y; // stage pixels (the output is the 200 x 200 stage)
    bool hit;
};

// Characters every movie here has: 1 a 100 x 100 square, 2 a triangle (0, 0) (100, 0) (0, 100), 3 the
// stage's left half, 4 its right half, 5 the whole stage; sprites 11..15 holding each of them.
swf::MovieWriter baseMovie() {
    swf::MovieWriter w(8, {0, px(200), 0, px(200)}, 12);
    auto rect = [&](uint16_t id, double x0, double y0, double x1, double y1) {
        swf::ShapeBuilder s;
        s.rectangle(px(x0), px(y0), px(x1), px(y1), s.addFill(swf::solid({200, 0, 0, 255})));
        w.defineShape(id, s);
    };
    rect(1, 0, 0, 100, 100);
    swf::ShapeBuilder tri;
    const uint32_t fill = tri.addFill(swf::solid({0, 0, 200, 255}));
    tri.setFill1(fill).moveTo(0, 0).lineTo(px(100), 0).lineTo(0, px(100)).lineTo(0, 0);
    w.defineShape(2, tri);
    rect(3, 0, 0, 100, 200);
    rect(4, 100, 0, 200, 200);
    rect(5, 0, 0, 200, 200);
    for (uint16_t id = 1; id <= 5; ++id) {
        swf::Sprite s;
        s.place({.depth = 1, .character = id}).showFrame();
        w.defineSprite(uint16_t(10 + id), s);
    }
    return w;
}

// Clicks each probe on a movie whose first frame runs `setup` (with `box` placed), then gives `box`
// an onRelease handler and traces its hitTest at each probe, unless it is a button (which has neither).
void expectReach(swf::MovieWriter& w, Asm setup, const std::vector<Probe>& probes, bool button,
                 const char* name) {
    Asm handler;
    handler.trace("hit");
    if (!button) {
        setup.get("box").push({"onRelease"}).defineFunction("", {}, handler).op(Op::SetMember);
        for (const Probe& p : probes) {
            setup.push({true, p.y, p.x, 3.0, "box"}).op(Op::GetVariable).push({"hitTest"}).op(Op::CallMethod);
            setup.op(Op::Trace);
        }
    }
    setup.op(Op::Stop);
    w.doAction(setup.bytes()).showFrame(3);

    std::vector<std::string> lines;
    SessionOptions options;
    options.traceOutput = [&lines](const std::string& line) { lines.push_back(line); };
    std::string error;
    auto session = MovieSession::fromBytes(w.bytes(), &error, std::move(options));
    ASSERT_TRUE(session) << error;
    ASSERT_EQ(lines.size(), button ? 0 : probes.size()) << name;
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k], probes[k].hit ? "true" : "false")
            << name << ": hitTest at " << probes[k].x << "," << probes[k].y;
    for (const Probe& p : probes) {
        lines.clear();
        session->mouseMove(p.x, p.y, 200, 200);
        session->mouseButton(true, p.x, p.y, 200, 200);
        session->mouseButton(false, p.x, p.y, 200, 200);
        session->mouseMove(199, 199, 200, 200); // away, so the next probe is a new press
        EXPECT_EQ(lines == std::vector<std::string>{"hit"}, p.hit)
            << name << ": click at " << p.x << "," << p.y;
    }
}

// A button (character 20) whose hit area is `shape`, traced "hit" on release.
void defineButton(swf::MovieWriter& w, uint16_t shape) {
    ButtonRecord record;
    record.states = kButtonUp | kButtonOver | kButtonDown | kButtonHitTest;
    record.characterId = shape;
    record.depth = 1;
    Asm release;
    release.trace("hit");
    w.defineButton(20, {record}, {{kCondOverDownToOverUp, release.bytes()}});
}

} // namespace

// The square clip at (50, 50) seen through box.scrollRect = {x: 50, y: 0, width: 100, height: 100}: its
// content moves 50 left, so the square shows at stage x 0..100 and the window at x 50..150, y 50..150;
// only x 50..100 of it holds the square.
TEST(PointerReach, AScrollWindowShowsItsMovedContentOnly) {
    swf::MovieWriter w = baseMovie();
    w.place(
        {.depth = 1, .character = uint16_t(11), .matrix = Matrix::translate(px(50), px(50)), .name = "box"});
    Asm setup;
    setup.get("box").push({"scrollRect"});
    setup.push({"x", 50.0, "y", 0.0, "width", 100.0, "height", 100.0, 4.0}).op(Op::InitObject);
    setup.op(Op::SetMember);
    expectReach(w, setup,
                {{70, 100, true},   // window and moved square
                 {120, 100, false}, // in the window where the unmoved square would be
                 {30, 100, false},  // the moved square, left of the window
                 {70, 155, false}}, // below the window
                false, "scrollRect");
}

// The triangle clip at (50, 50) with box.opaqueBackground = 0x00FF00: hit over its whole box
// (50..150 each way), the triangle's empty half too.
TEST(PointerReach, AnOpaqueBackgroundIsHitOverItsBox) {
    swf::MovieWriter w = baseMovie();
    w.place(
        {.depth = 1, .character = uint16_t(12), .matrix = Matrix::translate(px(50), px(50)), .name = "box"});
    Asm setup;
    setup.get("box").push({"opaqueBackground", 65280.0}).op(Op::SetMember);
    expectReach(w, setup,
                {{60, 60, true},    // on the triangle
                 {130, 130, true},  // past its slanted side, on the background
                 {160, 100, false}, // right of the box
                 {100, 40, false}}, // above it
                false, "opaqueBackground");
}

// A clip (or a button) over the whole stage under a timeline mask of the left half (placed below it
// with a clip depth reaching it), then the same clip given the right half as its mask by setMask.
TEST(PointerReach, AMaskedClipIsHitWhereItsMaskCovers) {
    struct Case {
        const char* name;
        bool button, scriptMask;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"clip under a clip-depth mask", false, false, {{50, 100, true}, {150, 100, false}, {99, 5, true}}},
        {"button under a clip-depth mask", true, false, {{50, 100, true}, {150, 100, false}}},
        {"clip with a script mask", false, true, {{150, 100, true}, {50, 100, false}, {101, 195, true}}},
    };
    for (const Case& c : cases) {
        swf::MovieWriter w = baseMovie();
        if (c.button)
            defineButton(w, 5);
        const uint16_t shown = c.button ? 20 : 15;
        Asm setup;
        if (c.scriptMask) {
            w.place({.depth = 1, .character = shown, .name = "box"});
            w.place({.depth = 2, .character = uint16_t(14), .name = "m"});
            setup.get("m").push({1.0, "box"}).op(Op::GetVariable).push({"setMask"}).op(Op::CallMethod);
            setup.op(Op::Pop);
        } else {
            w.place({.depth = 1, .character = uint16_t(3), .clipDepth = uint16_t(3)});
            w.place({.depth = 2, .character = shown, .name = "box"});
        }
        expectReach(w, setup, c.probes, c.button, c.name);
    }
}

} // namespace spoolmar::script::test

namespace spoolmar::script::test {

// Ten sprites each holding the one before as a clip-depth mask over 59 squares: asking a point off
// everything would ask each mask again for each square it masks, 59 to the tenth times over. The
// pointer gives up on masks past a bound and answers at once.
TEST(PointerReach, MasksOverMasksAreAnsweredAtOnce) {
    swf::MovieWriter w = baseMovie();
    uint16_t inner = 1;
    for (uint16_t level = 0; level < 10; ++level) {
        swf::Sprite s;
        s.place({.depth = 1, .character = inner, .clipDepth = uint16_t(60)});
        for (uint16_t d = 2; d <= 60; ++d)
            s.place({.depth = d, .character = uint16_t(1)});
        s.showFrame();
        const auto id = uint16_t(100 + level);
        w.defineSprite(id, s);
        inner = id;
    }
    w.place({.depth = 1, .character = inner, .name = "box"});
    expectReach(w, Asm{}, {{150, 150, false}, {50, 50, true}}, false, "masks over masks");
}

} // namespace spoolmar::script::test
