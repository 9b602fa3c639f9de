// Masks set by setMask, as drawn: the masked clip shows only where the mask's shapes cover, the mask
// itself is not drawn, and the mask follows its own place on the stage. Each case is a movie whose
// frames each run a script; the picture is probed after each frame.
#include "assembler.h"

#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>

namespace spoolmar::script::test {
namespace {

// Stage pixels to twips.
constexpr int32_t px(double v) {
    return int32_t(v * 20);
}

enum class Seen { Red, White, Tinted }; // Tinted: the half-transparent blue mask drawn over the red

struct Probe {
    int x, y;
    Seen seen;
};

struct Step {
    std::function<void(Asm&)> script;
    std::vector<Probe> probes;
    bool removeMask = false; // the frame removes "m" (depth 2) before its script
};

struct Case {
    const char* name;
    uint16_t box; // the sprite placed as "box" at depth 1
    std::vector<Step> steps;
};

// Stage 100 x 100 px, white. Sprite 11: a red square over the whole stage. Sprite 12: a 40 x 40 px
// half-transparent blue square (its colour and alpha do not count as a mask), placed as "m" at depth 2
// at (10, 10) beside sprite 11. Sprite 13: sprite 11's square with sprite 12 inside it at (10, 10), named
// "inner".
swf::MovieWriter maskMovie(const Case& c) {
    swf::MovieWriter w(8, {0, px(100), 0, px(100)}, 12);
    w.setBackgroundColor({255, 255, 255, 255});
    swf::ShapeBuilder red, blue;
    red.rectangle(0, 0, px(100), px(100), red.addFill(swf::solid({255, 0, 0, 255})));
    blue.rectangle(0, 0, px(40), px(40), blue.addFill(swf::solid({0, 0, 255, 128})));
    w.defineShape(1, red);
    w.defineShape(2, blue);
    swf::Sprite s11, s12, s13;
    s11.place({.depth = 1, .character = uint16_t(1)}).showFrame();
    s12.place({.depth = 1, .character = uint16_t(2)}).showFrame();
    w.defineSprite(11, s11);
    w.defineSprite(12, s12);
    s13.place({.depth = 1, .character = uint16_t(1)});
    s13.place({.depth = 2,
               .character = uint16_t(12),
               .matrix = Matrix::translate(px(10), px(10)),
               .name = "inner"});
    s13.showFrame();
    w.defineSprite(13, s13);
    w.place({.depth = 1, .character = c.box, .name = "box"});
    if (c.box == 11)
        w.place({.depth = 2,
                 .character = uint16_t(12),
                 .matrix = Matrix::translate(px(10), px(10)),
                 .name = "m"});
    for (size_t k = 0; k < c.steps.size(); ++k) {
        if (c.steps[k].removeMask)
            w.remove(2);
        Asm a;
        c.steps[k].script(a);
        if (k + 1 == c.steps.size())
            a.op(Op::Stop);
        w.doAction(a.bytes()).showFrame();
    }
    return w;
}

// target.setMask(mask), mask a path evaluated, or null.
std::function<void(Asm&)> setMask(const char* target, const char* mask) {
    return [=](Asm& a) {
        if (mask)
            a.get(mask);
        else
            a.push({NullV{}});
        a.push({1.0}).get(target).push({"setMask"}).op(Op::CallMethod).op(Op::Pop);
    };
}

// target._x = x, target._y = y.
std::function<void(Asm&)> moveTo(const char* target, double x, double y) {
    return [=](Asm& a) {
        a.get(target).push({"_x", x}).op(Op::SetMember);
        a.get(target).push({"_y", y}).op(Op::SetMember);
    };
}

void expectSeen(const QImage& image, const Probe& p, const std::string& where) {
    const QColor c = image.pixelColor(p.x, p.y);
    SCOPED_TRACE(c.name().toStdString());
    switch (p.seen) {
    case Seen::Red:
        EXPECT_EQ(c, QColor(255, 0, 0)) << where;
        break;
    case Seen::White:
        EXPECT_EQ(c, QColor(255, 255, 255)) << where;
        break;
    case Seen::Tinted:
        EXPECT_GT(c.blue(), 100) << where;
        EXPECT_LT(c.red(), 160) << where;
        break;
    }
}

TEST(ScriptMask, TheMaskedClipShowsWhereTheMaskCovers) {
    const auto noop = [](Asm&) {};
    using S = Seen;
    // The mask at (10, 10) covers pixels 10..49 both ways; moved to (50, 50), pixels 50..89.
    const std::vector<Probe> maskedAt10 = {{11, 11, S::Red},   {48, 48, S::Red},  {30, 51, S::White},
                                           {51, 30, S::White}, {8, 30, S::White}, {90, 90, S::White}};
    const std::vector<Probe> unmasked = {{30, 30, S::Tinted}, {70, 70, S::Red}, {5, 5, S::Red}};
    const Case cases[] = {
        {"mask set, moved, then taken off",
         11,
         {{setMask("box", "m"), maskedAt10},
          {moveTo("m", 50, 50), {{51, 51, S::Red}, {88, 88, S::Red}, {30, 30, S::White}, {91, 60, S::White}}},
          {setMask("box", nullptr), {{20, 20, S::Red}, {70, 70, S::Tinted}, {95, 95, S::Red}}}}},
        {"mask removed from the stage",
         11,
         {{setMask("box", "m"), maskedAt10},
          {noop, {{30, 30, S::Red}, {70, 70, S::Red}, {5, 5, S::Red}}, true}}},
        // The mask inside the masked clip moves with it.
        {"mask in the masked clip's own subtree",
         13,
         {{setMask("box", "box.inner"), maskedAt10},
          {moveTo("box", 20, 0),
           {{31, 11, S::Red}, {68, 48, S::Red}, {28, 30, S::White}, {71, 30, S::White}}}}},
        // What masks is not drawn: a clip masked by its parent, and two clips masking each other,
        // show nothing; a clip cannot mask itself.
        {"masked by its parent",
         13,
         {{setMask("box.inner", "box"), {{30, 30, S::White}, {70, 70, S::White}}}}},
        {"masks masking each other",
         11,
         {{[](Asm& a) {
               setMask("box", "m")(a);
               setMask("m", "box")(a);
           },
           {{30, 30, S::White}, {70, 70, S::White}}}}},
        {"masked by itself", 11, {{setMask("box", "box"), unmasked}}},
    };
    for (const Case& c : cases) {
        swf::MovieWriter w = maskMovie(c);
        std::string error;
        auto session = MovieSession::fromBytes(w.bytes(), &error);
        ASSERT_TRUE(session) << error;
        RenderOptions options;
        options.threads = 1;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            if (k > 0)
                session->advance(1);
            const QImage image = session->renderAtStageSize(options);
            ASSERT_EQ(image.width(), 100);
            for (const Probe& p : c.steps[k].probes)
                expectSeen(image, p,
                           std::string(c.name) + ", step " + std::to_string(k) + " at " +
                               std::to_string(p.x) + "," + std::to_string(p.y));
        }
    }
}

} // namespace
} // namespace spoolmar::script::test
