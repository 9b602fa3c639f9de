// The scene pictureChanged builds is the one the next render draws: a changed frame is built once,
// and every call that can change the picture makes the render build it again. Each case runs on two
// sessions of the same movie, one asked pictureChanged before the call and one not: their pictures
// must be equal (no stale frame), and differ from the picture before the call where the call shows.
#include "assembler.h"

#include "engine/script/field_input.h"
#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace spoolmar::script::test {
namespace {

constexpr int kWidth = 200, kHeight = 100;

swf::ShapeBuilder square(int side, RGBA color) {
    swf::ShapeBuilder s;
    s.rectangle(0, 0, side, side, s.addFill(swf::solid(color)));
    return s;
}

// Stage 200 x 100 px: a red square moving 40 px right on each of three frames, and a button on the
// right (blue up, green over, black down).
swf::Bytes buttonMovie() {
    swf::MovieWriter w(6, {0, 4000, 0, 2000}, 12);
    w.defineShape(1, square(400, {255, 0, 0, 255}));
    w.defineShape(2, square(800, {0, 0, 255, 255}));
    w.defineShape(3, square(800, {0, 255, 0, 255}));
    w.defineShape(4, square(800, {0, 0, 0, 255}));
    auto record = [](uint16_t id, uint8_t states) {
        ButtonRecord r;
        r.states = states;
        r.characterId = id;
        r.depth = 1;
        return r;
    };
    w.defineButton(5, {record(2, kButtonUp | kButtonHitTest), record(3, kButtonOver), record(4, kButtonDown)},
                   {});
    w.place({.depth = 1, .character = uint16_t(1)});
    w.place({.depth = 2, .character = uint16_t(5), .matrix = Matrix::translate(3000, 1000)});
    w.showFrame();
    for (int f = 1; f < 3; ++f) {
        w.place({.depth = 1, .matrix = Matrix::translate(800.0 * f, 0), .move = true});
        w.showFrame();
    }
    return w.bytes();
}

// Stage 200 x 100 px: input field "f" at (10, 10) 180 x 30 px, and a red square "box" at (0, 70)
// that a key press moves 20 px right; the movie stops on its first frame.
swf::Bytes fieldMovie() {
    swf::MovieWriter w(7, {0, 4000, 0, 2000}, 12);
    w.defineShape(1, square(400, {255, 0, 0, 255}));
    w.place({.depth = 1, .character = uint16_t(1), .matrix = Matrix::translate(0, 1400), .name = "box"});
    Asm a;
    a.push({30.0, 180.0, 10.0, 10.0, 2.0, "f", 6.0, "_root"}).op(Op::GetVariable);
    a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
    a.get("f").push({"type", "input"}).op(Op::SetMember);
    Asm moveBox;
    moveBox.get("box").push({"_x"}).get("box").push({"_x"}).op(Op::GetMember).push({20.0}).op(Op::Add2);
    moveBox.op(Op::SetMember);
    a.push({"listener", 0.0}).op(Op::InitObject).op(Op::SetVariable);
    a.get("listener").push({"onKeyDown"}).defineFunction("", {}, moveBox).op(Op::SetMember);
    a.get("listener").push({1.0}).get("Key").push({"addListener"}).op(Op::CallMethod).op(Op::Pop);
    a.op(Op::Stop);
    w.doAction(a.bytes()).showFrame(2);
    return w.bytes();
}

std::unique_ptr<MovieSession> open(const swf::Bytes& bytes) {
    std::string error;
    auto session = MovieSession::fromBytes(bytes, &error);
    EXPECT_TRUE(session) << error;
    return session;
}

QImage draw(MovieSession& s, const RenderOptions& options = {}) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    s.render(image, options);
    return image;
}

void clickField(MovieSession& s) {
    s.mouseButton(true, 100, 25, kWidth, kHeight);
    s.mouseButton(false, 100, 25, kWidth, kHeight);
}

TEST(SceneReuse, AChangedFrameBuildsItsSceneOnce) {
    auto s = open(buttonMovie());
    ASSERT_TRUE(s);
    const RenderOptions options;
    draw(*s, options);
    s->advance(1);
    const long before = s->sceneBuilds();
    EXPECT_TRUE(s->pictureChanged(kWidth, kHeight, options));
    const QImage probed = draw(*s, options);
    EXPECT_EQ(s->sceneBuilds(), before + 1);
    draw(*s, options); // nothing changed: the same scene again
    EXPECT_EQ(s->sceneBuilds(), before + 1);
    EXPECT_EQ(probed.pixelColor(45, 5), QColor(255, 0, 0)); // the square at x 40..60
    EXPECT_EQ(probed.pixelColor(5, 5), QColor(255, 255, 255));

    // Still: the probe builds and finds nothing new.
    EXPECT_FALSE(s->pictureChanged(kWidth, kHeight, options));
    EXPECT_EQ(s->sceneBuilds(), before + 2);
}

struct Mutation {
    const char* name;
    bool scripted;                             // the field movie, else the button movie
    std::function<void(MovieSession&)> before; // brings the session to where the case starts
    std::function<void(MovieSession&)> change; // the call under test
    bool shows;                                // the call changes the picture
};

TEST(SceneReuse, EveryCallThatCanChangeThePictureBuildsItAgain) {
    const auto none = [](MovieSession&) {};
    const auto typed = [](MovieSession& s) {
        clickField(s);
        s.typeText(U"word");
    };
    const std::vector<Mutation> cases = {
        {"advance", false, none, [](MovieSession& s) { s.advance(1); }, true},
        {"seek", false, none, [](MovieSession& s) { s.seek(2); }, true},
        {"mouse over the button", false, none, [](MovieSession& s) { s.mouseMove(170, 70, kWidth, kHeight); },
         true},
        {"button pressed", false, [](MovieSession& s) { s.mouseMove(170, 70, kWidth, kHeight); },
         [](MovieSession& s) { s.mouseButton(true, 170, 70, kWidth, kHeight); }, true},
        {"view", false, none,
         [](MovieSession& s) {
             s.setView({2, 0, 0, true});
         },
         true},
        {"play state", false, none, [](MovieSession& s) { s.stopTimeline(), s.playTimeline(); }, false},
        {"key", true, none, [](MovieSession& s) { s.key(true, 65, 'a'); }, true},
        {"text typed", true, clickField, [](MovieSession& s) { s.typeText(U"W"); }, true},
        {"editing key", true, typed, [](MovieSession& s) { s.editKey(EditKey::Backspace, false, false); },
         true},
        {"caret blink", true, clickField, [](MovieSession& s) { s.blinkCaret(false); }, true},
        {"word selected", true, typed, [](MovieSession& s) { s.doubleClick(20, 20, kWidth, kHeight); }, true},
        {"selection cut", true,
         [&](MovieSession& s) {
             typed(s);
             s.doubleClick(20, 20, kWidth, kHeight);
         },
         [](MovieSession& s) { s.cutSelection(); }, true},
        {"tab focus", true, none, [](MovieSession& s) { s.tabFocus(false); }, true},
        {"output size", true, none, [](MovieSession& s) { s.setOutputSize(300, 100); }, false},
        {"through scripts()", true, none, [](MovieSession& s) { s.scripts(); }, false},
    };
    const swf::Bytes button = buttonMovie(), field = fieldMovie();
    for (const Mutation& c : cases) {
        SCOPED_TRACE(c.name);
        auto probed = open(c.scripted ? field : button), plain = open(c.scripted ? field : button);
        ASSERT_TRUE(probed && plain);
        for (MovieSession* s : {probed.get(), plain.get()}) {
            s->advance(1);
            c.before(*s);
            s->blinkCaret(true);
        }
        const QImage was = draw(*probed);
        draw(*plain);
        probed->pictureChanged(kWidth, kHeight, {});
        const long built = probed->sceneBuilds();
        c.change(*probed);
        c.change(*plain);
        const QImage now = draw(*probed);
        EXPECT_EQ(probed->sceneBuilds(), built + 1);
        EXPECT_EQ(now, draw(*plain));
        if (c.shows) {
            EXPECT_NE(now, was);
        }
    }
}

} // namespace
} // namespace spoolmar::script::test
