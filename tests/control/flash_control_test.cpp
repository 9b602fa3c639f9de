// The player control through its dispatch interface, as the host calls it: ids and types, frame
// clamping, the playback clock, messages for unreadable movies, and drawing only when the picture changes.
// (Waits use QTest::qWaitFor with an expectation: QTest's QTRY macros fail silently under GoogleTest.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "control/flash_control.h"
#include "control/flash_dispatch.h"
#include "tests/script/assembler.h"
#include "tests/swfwriter/swf_writer.h"

#include "engine/model/character.h"

using namespace spoolmar;
using script::test::Asm;
using script::test::Op;

namespace {

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShockwaveFlashControl();
        host = std::make_unique<QWidget>();
        host->resize(200, 200);
        handle = AfxCreateRegisteredControl(kShockwaveFlashClsid, host.get());
        ASSERT_TRUE(handle);
        control = static_cast<FlashControl*>(handle->Widget());
        control->setGeometry(0, 0, 200, 100);
        host->show();
        ASSERT_TRUE(dir.isValid());
    }

    // A movie of `frames` frames of `fps`, stage 100 x 50 px, background given.
    std::string writeMovie(const std::string& name, int frames, double fps, RGBA bg = {0, 128, 255, 255},
                           Compression compression = Compression::None) {
        swf::MovieWriter movie(8, {0, 2000, 0, 1000}, fps);
        movie.setBackgroundColor(bg);
        movie.showFrame(frames);
        return writeBytes(name, movie.bytes(compression));
    }
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    HRESULT call(DISPID id, unsigned short flags, std::vector<VARIANT> args = {}, VARIANT* result = nullptr) {
        return handle->Invoke(id, flags, args, result);
    }
    long getLong(DISPID id) {
        VARIANT r;
        EXPECT_EQ(call(id, DISPATCH_PROPERTYGET, {}, &r), S_OK);
        EXPECT_EQ(r.vt, VT_I4);
        return r.lVal;
    }
    bool isPlaying() {
        VARIANT r;
        EXPECT_EQ(call(kDispidIsPlaying, DISPATCH_METHOD, {}, &r), S_OK);
        EXPECT_EQ(r.vt, VT_BOOL);
        return r.boolVal;
    }
    void setMovie(const std::string& path) {
        ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYPUT, {VARIANT::Bstr(path)}), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control->isLoading(); }, 10000));
    }
    QColor pixel(int x, int y) { return control->grab().toImage().pixelColor(x, y); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<IHostedControl> handle;
    FlashControl* control = nullptr;
};

TEST_F(ControlTest, PropertiesAnswerWithTheirTypes) {
    VARIANT r;
    ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(r.bstrVal, "");
    EXPECT_EQ(getLong(kDispidTotalFrames), 0);
    EXPECT_EQ(getLong(kDispidFrameNum), 0);
    EXPECT_FALSE(isPlaying());

    std::string path = writeMovie("ten.swf", 10, 12);
    setMovie(path);
    ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.bstrVal, path);
    EXPECT_EQ(getLong(kDispidTotalFrames), 10);
    EXPECT_TRUE(isPlaying()); // a movie plays once set
    EXPECT_EQ(call(kDispidQuality, DISPATCH_PROPERTYPUT, {VARIANT::I4(1)}), S_OK);
    EXPECT_EQ(call(kDispidWMode, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("Transparent")}), S_OK);
    EXPECT_EQ(call(kDispidQuality2, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("Best")}), S_OK);
    EXPECT_EQ(control->quality(), Quality::Best);
    EXPECT_EQ(call(kDispidQuality2, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("Low")}), S_OK);
    EXPECT_EQ(control->quality(), Quality::Low);
}

TEST_F(ControlTest, BadCallsFailWithoutEffect) {
    setMovie(writeMovie("five.swf", 5, 12));
    struct Case {
        DISPID id;
        unsigned short flags;
        std::vector<VARIANT> args;
    };
    const Case cases[] = {
        {0x1234, DISPATCH_METHOD, {}},                                 // unknown id
        {kDispidMovie, DISPATCH_PROPERTYPUT, {VARIANT::I4(3)}},        // wrong type
        {kDispidMovie, DISPATCH_PROPERTYPUT, {}},                      // no argument
        {kDispidFrameNum, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("3")}}, // wrong type
        {kDispidFrameNum, DISPATCH_PROPERTYPUT, {VARIANT::I4(1), VARIANT::I4(2)}},
        {kDispidTotalFrames, DISPATCH_PROPERTYPUT, {VARIANT::I4(3)}},      // read-only
        {kDispidQuality, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("High")}},   // wrong type
        {kDispidQuality2, DISPATCH_PROPERTYPUT, {VARIANT::Bstr("Shiny")}}, // unknown name
        {kDispidPlay, DISPATCH_METHOD, {VARIANT::I4(1)}},                  // arguments to a method
        {kDispidStop, DISPATCH_PROPERTYGET, {}},                           // not a property
    };
    for (const Case& c : cases) {
        VARIANT r;
        EXPECT_TRUE(FAILED(call(c.id, c.flags, c.args, &r))) << std::hex << c.id;
    }
    EXPECT_EQ(getLong(kDispidTotalFrames), 5);
    EXPECT_EQ(control->quality(), Quality::High);
    // A null result pointer is fine.
    EXPECT_EQ(call(kDispidFrameNum, DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

TEST_F(ControlTest, FrameNumIsClamped) {
    setMovie(writeMovie("hundred.swf", 100, 12));
    call(kDispidStop, DISPATCH_METHOD);
    const std::pair<long, long> cases[] = {{37, 37},   {0, 0},  {99, 99},    {100, 99},
                                           {5000, 99}, {-1, 0}, {-100000, 0}};
    for (auto [put, expected] : cases) {
        ASSERT_EQ(call(kDispidFrameNum, DISPATCH_PROPERTYPUT, {VARIANT::I4(put)}), S_OK);
        EXPECT_EQ(getLong(kDispidFrameNum), expected) << put;
    }
}

TEST_F(ControlTest, ClockPlaysAtTheMovieRateAndLoops) {
    setMovie(writeMovie("fast.swf", 4, 50));
    // 50 fps: in 300 ms the movie passes its 4 frames several times; stopped, it stays put.
    QSet<long> seen;
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        seen.insert(getLong(kDispidFrameNum));
    }
    EXPECT_EQ(seen.size(), 4);
    call(kDispidStop, DISPATCH_METHOD);
    EXPECT_FALSE(isPlaying());
    long stopped = getLong(kDispidFrameNum);
    QTest::qWait(100);
    EXPECT_EQ(getLong(kDispidFrameNum), stopped);
    call(kDispidPlay, DISPATCH_METHOD);
    EXPECT_TRUE(isPlaying());
    call(kDispidStopPlay, DISPATCH_METHOD);
    EXPECT_FALSE(isPlaying());
}

TEST_F(ControlTest, AMovieThatStopsItselfReadsAsStoppedAndPlayResumesIt) {
    // Five frames at 50 fps; frame 0 says stop().
    swf::MovieWriter movie(7, {0, 2000, 0, 1000}, 50);
    script::test::Asm stop;
    stop.op(script::test::Op::Stop);
    movie.doAction(stop.bytes());
    movie.showFrame(5);
    setMovie(writeBytes("self_stop.swf", movie.bytes()));
    EXPECT_FALSE(isPlaying());
    QTest::qWait(100);
    EXPECT_EQ(getLong(kDispidFrameNum), 0);
    EXPECT_FALSE(isPlaying());
    // Play goes on from frame 0: the timeline plays and the clock moves it.
    call(kDispidPlay, DISPATCH_METHOD);
    EXPECT_TRUE(isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return getLong(kDispidFrameNum) > 0; }, 2000));
    // Stop stands; Play again plays (the timeline's flag is still set).
    call(kDispidStopPlay, DISPATCH_METHOD);
    EXPECT_FALSE(isPlaying());
    const long at = getLong(kDispidFrameNum);
    call(kDispidPlay, DISPATCH_METHOD);
    EXPECT_TRUE(isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return getLong(kDispidFrameNum) != at; }, 2000));
}

TEST(PlaybackClockTest, FramesDueFollowTimeNotTicks) {
    struct Case {
        double fps;
        long long ms;
        long long frames;
    } cases[] = {{24, 0, 0}, {24, 41, 0}, {24, 42, 1}, {24, 1000, 24}, {12, 250, 3}, {30, 10'000, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackClock::framesDue(c.fps, c.ms), c.frames) << c.fps << " " << c.ms;
}

TEST_F(ControlTest, UnreadableMovieSaysWhyAndKeepsThePath) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"html.swf", {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"empty.swf", {}},
        {"short.swf", {'F', 'W', 'S', 6}},
    };
    for (const Case& c : cases) {
        std::string path = writeBytes(c.name, c.bytes);
        setMovie(path);
        VARIANT r;
        call(kDispidMovie, DISPATCH_PROPERTYGET, {}, &r);
        EXPECT_EQ(r.bstrVal, path);
        EXPECT_EQ(getLong(kDispidTotalFrames), 0);
        EXPECT_FALSE(isPlaying());
        EXPECT_TRUE(control->message().startsWith(QString::fromStdString("Cannot play " + path + ": ")))
            << control->message().toStdString();
    }
    std::string missing = dir.filePath("missing.swf").toStdString();
    setMovie(missing);
    EXPECT_TRUE(control->message().startsWith(QString::fromStdString("Cannot play " + missing + ": ")));
    // A good movie afterwards plays.
    setMovie(writeMovie("good.swf", 3, 12));
    EXPECT_EQ(control->message(), "");
    EXPECT_EQ(getLong(kDispidTotalFrames), 3);
}

TEST_F(ControlTest, PaintsTheStageFittedAndLetterboxed) {
    // Stage 100 x 50 in a 200 x 100 control: fills it exactly. In 200 x 200 the stage is 200 x 100,
    // centred, with bands of the background above and below (also the background colour).
    setMovie(writeMovie("blue.swf", 1, 12, {0, 128, 255, 255}));
    EXPECT_EQ(pixel(100, 50), QColor(0, 128, 255));
    control->resize(200, 200);
    EXPECT_EQ(pixel(100, 10), QColor(0, 128, 255));
    EXPECT_EQ(pixel(100, 100), QColor(0, 128, 255));
}

TEST_F(ControlTest, StoppedMovieDrawsNothingNew) {
    setMovie(writeMovie("still.swf", 50, 30));
    call(kDispidStop, DISPATCH_METHOD);
    control->grab();
    long before = control->renderCount();
    QTest::qWait(150);
    control->repaint(); // an expose repaints from the frame already drawn
    EXPECT_EQ(control->renderCount(), before);
    call(kDispidFrameNum, DISPATCH_PROPERTYPUT, {VARIANT::I4(7)});
    control->repaint();
    EXPECT_EQ(control->renderCount(), before + 1);
}

TEST_F(ControlTest, DamagedMovieSaysWhereAndPlaysWhatItCan) {
    swf::MovieWriter movie(8, {0, 2000, 0, 1000}, 12);
    movie.setBackgroundColor({0, 128, 255, 255});
    movie.showFrame(3);
    swf::ShapeBuilder shape;
    shape.rectangle(0, 0, 2000, 1000, shape.addFill(swf::solid({255, 0, 0, 255})));
    movie.defineShape(1, shape); // the fourth frame is cut inside this definition
    movie.showFrame();
    swf::Bytes whole = movie.bytes();
    swf::Bytes cut(whole.begin(), whole.end() - 20);
    setMovie(writeBytes("cut.swf", cut));
    EXPECT_EQ(getLong(kDispidTotalFrames), 3);
    EXPECT_TRUE(control->message().startsWith("Movie damaged after frame 2: "))
        << control->message().toStdString();
    // The line sits at the bottom; the movie is drawn above it.
    QImage shot = control->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 30), QColor(0, 128, 255));
    EXPECT_NE(shot.pixelColor(150, 95), QColor(0, 128, 255));
}

TEST_F(ControlTest, SlowLoadShowsALoadingLineThenPlays) {
    control->setSynchronousLoadWait(0); // every load goes to the background
    std::string path = writeMovie("slow.swf", 6, 12);
    ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYPUT, {VARIANT::Bstr(path)}), S_OK);
    EXPECT_TRUE(control->isLoading());
    EXPECT_TRUE(control->message().startsWith("Loading slow.swf"));
    VARIANT r;
    call(kDispidMovie, DISPATCH_PROPERTYGET, {}, &r);
    EXPECT_EQ(r.bstrVal, path); // the path is there at once
    // A frame asked for while it loads is shown once it has loaded, clamped to the movie.
    call(kDispidStop, DISPATCH_METHOD);
    ASSERT_EQ(call(kDispidFrameNum, DISPATCH_PROPERTYPUT, {VARIANT::I4(40)}), S_OK);
    EXPECT_EQ(getLong(kDispidFrameNum), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->isLoading(); }, 10000));
    EXPECT_EQ(control->message(), "");
    EXPECT_EQ(getLong(kDispidTotalFrames), 6);
    EXPECT_EQ(getLong(kDispidFrameNum), 5);
    EXPECT_FALSE(isPlaying());
    call(kDispidPlay, DISPATCH_METHOD);
    // A second movie while one loads replaces it.
    ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYPUT, {VARIANT::Bstr(writeMovie("a.swf", 2, 12))}), S_OK);
    ASSERT_EQ(call(kDispidMovie, DISPATCH_PROPERTYPUT, {VARIANT::Bstr(writeMovie("b.swf", 9, 12))}), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->isLoading(); }, 10000));
    EXPECT_EQ(getLong(kDispidTotalFrames), 9);
}

TEST_F(ControlTest, DrawsTheMovieAndDrivesButtonsWithTheMouse) {
    // A button filling the stage's left half: red up, blue when the mouse is over it.
    swf::MovieWriter movie(8, {0, 2000, 0, 1000}, 12);
    movie.setBackgroundColor({255, 255, 255, 255});
    auto square = [&](uint16_t id, RGBA c) {
        swf::ShapeBuilder s;
        s.rectangle(0, 0, 1000, 1000, s.addFill(swf::solid(c)));
        movie.defineShape(id, s);
    };
    square(1, {255, 0, 0, 255});
    square(2, {0, 0, 255, 255});
    auto record = [](uint8_t states, uint16_t character) {
        ButtonRecord r;
        r.states = states;
        r.characterId = character;
        r.depth = 1;
        return r;
    };
    movie.defineButton(
        3, {record(kButtonUp, 1), record(kButtonOver | kButtonDown, 2), record(kButtonHitTest, 1)}, {});
    movie.place({.depth = 1, .character = 3});
    movie.showFrame();
    setMovie(writeBytes("button.swf", movie.bytes()));
    EXPECT_EQ(pixel(50, 50), QColor(255, 0, 0));
    EXPECT_EQ(pixel(150, 50), QColor(255, 255, 255));
    QTest::mouseMove(control, QPoint(50, 50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(50, 50) == QColor(0, 0, 255); }, 5000));
    QTest::mouseMove(control, QPoint(150, 50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(50, 50) == QColor(255, 0, 0); }, 5000));
}

TEST_F(ControlTest, PointerShowsAHandOverButtonsAndAnIBeamOverTextItTakes) {
    // Stage 100 x 50 px shown at twice its size. A button on the left half (named "b"); a selectable
    // field over stage x 50..75 and a read-only, unselectable one over x 75..100, both 25 px high.
    for (bool noHand : {false, true}) {
        swf::MovieWriter movie(8, {0, 2000, 0, 1000}, 12);
        swf::ShapeBuilder square;
        square.rectangle(0, 0, 1000, 1000, square.addFill(swf::solid({255, 0, 0, 255})));
        movie.defineShape(1, square);
        ButtonRecord hit;
        hit.states = kButtonUp | kButtonHitTest;
        hit.characterId = 1;
        hit.depth = 1;
        movie.defineButton(2, {hit}, {});
        EditTextCharacter field;
        field.bounds = {0, 500, 0, 500};
        movie.defineEditText(3, field);
        field.readOnly = field.noSelect = true;
        movie.defineEditText(4, field);
        movie.place({.depth = 1, .character = 2, .name = "b"});
        movie.place({.depth = 2, .character = 3, .matrix = Matrix{1, 0, 0, 1, 1000, 0}});
        movie.place({.depth = 3, .character = 4, .matrix = Matrix{1, 0, 0, 1, 1500, 0}});
        if (noHand) { // b.useHandCursor = false
            script::test::Asm a;
            a.get("b").push({"useHandCursor", false}).op(script::test::Op::SetMember);
            movie.doAction(a.bytes());
        }
        movie.showFrame();
        setMovie(writeBytes(noHand ? "nohand.swf" : "pointers.swf", movie.bytes()));
        auto shapeAt = [&](QPoint p) {
            QTest::mouseMove(control, p);
            return control->testAttribute(Qt::WA_SetCursor) ? control->cursor().shape() : Qt::ArrowCursor;
        };
        EXPECT_EQ(shapeAt({50, 50}), noHand ? Qt::ArrowCursor : Qt::PointingHandCursor) << noHand;
        EXPECT_EQ(shapeAt({120, 20}), Qt::IBeamCursor) << noHand;
        EXPECT_EQ(shapeAt({170, 20}), Qt::ArrowCursor) << noHand;
        EXPECT_EQ(shapeAt({120, 80}), Qt::ArrowCursor) << noHand;
    }
}

} // namespace

// Frame 0 places a red square and stops; its onEnterFrame runs on every tick of the clock. One that
// changes nothing visible (a counter) leaves the picture still: no frame is drawn after the first.
// One that moves the root moves the picture: frames are drawn as the clock goes.
TEST_F(ControlTest, StillPictureWithRunningScriptsIsNotDrawnAgain) {
    struct Case {
        const char* name;
        bool moves;
    };
    for (const Case& c : {Case{"counter", false}, Case{"mover", true}}) {
        SCOPED_TRACE(c.name);
        Asm body;
        body.push({"n"}).get("n").op(Op::Increment).op(Op::SetVariable);
        if (c.moves)
            body.get("_root")
                .push({"_x"})
                .get("_root")
                .push({"_x"})
                .op(Op::GetMember)
                .op(Op::Increment)
                .op(Op::SetMember);
        Asm frame;
        frame.get("_root").push({"onEnterFrame"}).defineFunction("", {}, body).op(Op::SetMember);
        frame.op(Op::Stop);
        swf::MovieWriter movie(8, {0, 2000, 0, 1000}, 30);
        movie.setBackgroundColor({0, 128, 255, 255});
        swf::ShapeBuilder square;
        square.rectangle(0, 0, 400, 400, square.addFill(swf::solid({255, 0, 0, 255})));
        movie.defineShape(1, square);
        movie.place({.depth = 1, .character = 1, .matrix = Matrix::translate(200, 200)});
        movie.doAction(frame.bytes()).showFrame(2);
        setMovie(writeBytes(std::string(c.name) + ".swf", movie.bytes()));
        control->grab();
        const long first = control->renderCount(), firstBuilds = control->session()->sceneBuilds();
        const long firstTicks = control->tickCount();
        QTest::qWait(400); // about 12 ticks
        control->grab();
        EXPECT_EQ(control->frameNum(), 0);
        const long drawn = control->renderCount() - first, ticks = control->tickCount() - firstTicks;
        const long built = control->session()->sceneBuilds() - firstBuilds;
        EXPECT_GE(ticks, 3);
        if (c.moves) {
            EXPECT_GE(drawn, 3);
            // Each tick's scene is built once: by its probe, then drawn by the paint after it (or by
            // that paint when a later tick came first).
            EXPECT_LE(built, ticks + 1);
        } else {
            EXPECT_EQ(drawn, 0);
        }
    }
}
