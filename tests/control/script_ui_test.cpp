// What a movie's scripts ask of the control itself: Mouse.hide() hides the pointer over it until
// Mouse.show(), a new movie or none; a right-click shows the movie's own context menu, whose chosen
// item's callback runs in the movie. Real widgets, offscreen, state read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "engine/control/flash_control.h"
#include "tests/script/assembler.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;
using script::test::Asm;
using script::test::Op;

namespace {

class ScriptUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        control.resize(200, 100);
        control.setSynchronousLoadWait(10000);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        ASSERT_TRUE(dir.isValid());
    }
    // A movie of stage 200 x 100 px at 20 fps whose frames run the scripts given (an empty one, none).
    std::string write(const std::string& name, const std::vector<Asm>& frames) {
        swf::MovieWriter movie(7, {0, 4000, 0, 2000}, 20);
        for (const Asm& a : frames) {
            if (!a.bytes(false).empty())
                movie.doAction(a.bytes());
            movie.showFrame();
        }
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        auto bytes = movie.bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    bool pointerHidden() const { return control.cursor().shape() == Qt::BlankCursor; }
    // Right-clicks the control's middle; the menu it shows, or null.
    QMenu* rightClick() {
        const QPoint at(100, 50);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control.mapToGlobal(at));
        QApplication::sendEvent(&control, &event);
        return control.findChild<QMenu*>("movieContextMenu");
    }

    QTemporaryDir dir;
    FlashControl control;
};

// Mouse.<method>() then stop().
Asm mouseThenStop(const char* method) {
    Asm a;
    a.push({0.0}).get("Mouse").push({method}).op(Op::CallMethod).op(Op::Pop).op(Op::Stop);
    return a;
}

TEST_F(ScriptUiTest, MouseHideHidesThePointerUntilShowOrAnotherMovie) {
    const std::string movie = write("mouse.swf", {mouseThenStop("hide"), mouseThenStop("show")});
    control.setMovie(movie);
    EXPECT_TRUE(pointerHidden()) << "frame 0 hid it";
    control.setFrameNum(1);
    EXPECT_FALSE(pointerHidden()) << "frame 1 showed it";
    control.setFrameNum(0);
    EXPECT_TRUE(pointerHidden());
    control.setMovie(write("plain.swf", {Asm(), Asm()}));
    EXPECT_FALSE(pointerHidden()) << "a new movie shows it";
    control.setMovie(movie);
    ASSERT_TRUE(pointerHidden());
    control.setMovie("");
    EXPECT_FALSE(pointerHidden()) << "no movie shows it";
}

// new ContextMenuItem(caption, function(obj, item) { _root.gotoAndStop(frame); }, separatorBefore,
// enabled), left on the stack.
void pushItem(Asm& a, const char* caption, double frame, bool separatorBefore, bool enabled) {
    Asm go;
    go.push({frame, 1.0}).get("_root").push({"gotoAndStop"}).op(Op::CallMethod).op(Op::Pop);
    a.push({enabled, separatorBefore}).defineFunction("", {"obj", "item"}, go);
    a.push({caption, 4.0, "ContextMenuItem"}).op(Op::NewObject);
}

TEST_F(ScriptUiTest, RightClickShowsTheMoviesMenuAndRunsTheChosenItem) {
    // Frame 0: _root.menu = new ContextMenu(function() { _root.gotoAndStop(2); }) with the items
    // "Third" (to frame 3) and "Fourth" (after a separator, to frame 4) and a disabled "Never"; stop.
    Asm setup;
    setup.push({"m"});
    Asm opened;
    opened.push({2.0, 1.0}).get("_root").push({"gotoAndStop"}).op(Op::CallMethod).op(Op::Pop);
    setup.defineFunction("", {"obj", "menu"}, opened).push({1.0, "ContextMenu"}).op(Op::NewObject);
    setup.op(Op::SetVariable);
    pushItem(setup, "Never", 1, false, false);
    pushItem(setup, "Fourth", 4, true, true);
    pushItem(setup, "Third", 3, false, true);
    setup.push({3.0}).get("m").push({"customItems"}).op(Op::GetMember).push({"push"}).op(Op::CallMethod);
    setup.op(Op::Pop);
    setup.get("_root").push({"menu"}).get("m").op(Op::SetMember).op(Op::Stop);
    Asm stop;
    stop.op(Op::Stop);
    control.setMovie(write("menu.swf", {setup, stop, stop, stop, stop}));
    ASSERT_EQ(control.frameNum(), 0);

    QMenu* menu = rightClick();
    ASSERT_TRUE(menu);
    EXPECT_EQ(control.frameNum(), 1) << "the menu's onSelect ran before it showed";
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << (a->isSeparator() ? QStringLiteral("--") : a->text() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(shown, QStringList({"Third", "--", "Fourth", "Never (off)"}));
    menu->actions()[2]->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(control.frameNum(), 3L, 5000); // "Fourth": gotoAndStop(4), at the next tick
    menu->close();

    // A movie without a menu shows none.
    QTRY_VERIFY(!control.findChild<QMenu*>("movieContextMenu"));
    control.setMovie(write("plain.swf", {stop}));
    EXPECT_FALSE(rightClick());
}

} // namespace
