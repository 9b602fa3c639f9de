// An ActionScript 3 movie in the real control: the keys typed into it and Tab reach its listeners, its
// context menu items show in the control's menu, and the pointer leaving is heard.
// Offscreen widgets, the movie's frame read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "control/flash_control.h"
#include "tests/as3/as3_control_play.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// Frame 0 stops; a stage KEY_DOWN listener sends the main timeline to frame keyCode - 62 (from 1),
// and a FOCUS_IN one to frame 6 (from 1) when Tab gives the buttonMode sprite the focus.
TEST(As3Control, KeysAndTabReachTheMovie) {
    auto block = mainClass(R"(
        getlocal0
        callpropvoid stop 0
        getlocal0
        findpropstrict flash.display::Sprite
        constructprop flash.display::Sprite 0
        setproperty s
        getlocal0
        getproperty s
        pushtrue
        setproperty buttonMode
        getlocal0
        getlocal0
        getproperty s
        callpropvoid addChild 1
        getlocal0
        getproperty s
        pushstring "focusIn"
        getlocal0
        getproperty onFocus
        callpropvoid addEventListener 2
        getlocal0
        getproperty stage
        pushstring "keyDown"
        getlocal0
        getproperty onKey
        callpropvoid addEventListener 2)",
                           {{.name = "Main.onKey", .params = {"*"}, .code = R"(
        getlocal1
        getproperty keyCode
        pushbyte 9
        ifeq tab
        getlocal0
        getlocal1
        getproperty keyCode
        pushbyte 62
        subtract
        callpropvoid gotoAndStop 1
    tab:
        returnvoid)"},
                            {.name = "Main.onFocus", .params = {"*"}, .code = R"(
        getlocal0
        pushbyte 6
        callpropvoid gotoAndStop 1
        returnvoid)"}},
                           {avm2test::slot("s")});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("keys.swf").toStdString();
    const swf::Bytes bytes = movieWith({block}, 8);
    writeFile(path, bytes);

    FlashControl control;
    ASSERT_NO_FATAL_FAILURE(showMovieIn(control, path));
    EXPECT_EQ(control.frameNum(), 0);
    QTest::keyClick(&control, Qt::Key_C); // 67: frame 5 from 1
    EXPECT_EQ(control.frameNum(), 4);
    QTest::keyClick(&control, Qt::Key_Tab);
    EXPECT_EQ(control.frameNum(), 5);
}

// Frame 0 stops; the document's ContextMenu hides the player's items and has two custom ones, the
// second invisible; its MENU_SELECT renames the first before it shows, choosing which sends the
// timeline to frame 5 (from 1); MOUSE_LEAVE sends it to 3.
TEST(As3Control, ContextMenuItemAndMouseLeave) {
    auto block = mainClass(
        R"(
        getlocal0
        callpropvoid stop 0
        getlocal0
        findpropstrict flash.ui::ContextMenu
        constructprop flash.ui::ContextMenu 0
        setproperty menu
        getlocal0
        getproperty menu
        callpropvoid hideBuiltInItems 0
        getlocal0
        findpropstrict flash.ui::ContextMenuItem
        pushstring "Go to five"
        constructprop flash.ui::ContextMenuItem 1
        setproperty item
        getlocal0
        getproperty menu
        getproperty customItems
        getlocal0
        getproperty item
        callpropvoid push 1
        getlocal0
        getproperty menu
        getproperty customItems
        findpropstrict flash.ui::ContextMenuItem
        pushstring "Hidden"
        pushfalse
        pushtrue
        pushfalse
        constructprop flash.ui::ContextMenuItem 4
        callpropvoid push 1
        getlocal0
        getproperty item
        getlex flash.events::ContextMenuEvent
        getproperty MENU_ITEM_SELECT
        getlocal0
        getproperty onItem
        callpropvoid addEventListener 2
        getlocal0
        getproperty menu
        getlex flash.events::ContextMenuEvent
        getproperty MENU_SELECT
        getlocal0
        getproperty onSelect
        callpropvoid addEventListener 2
        getlocal0
        getlocal0
        getproperty menu
        setproperty contextMenu
        getlocal0
        getproperty stage
        getlex flash.events::Event
        getproperty MOUSE_LEAVE
        getlocal0
        getproperty onLeave
        callpropvoid addEventListener 2)",
        {{.name = "Main.onItem",
          .params = {"*"},
          .code = "getlocal0\npushbyte 5\ncallpropvoid gotoAndStop 1\nreturnvoid"},
         {.name = "Main.onSelect",
          .params = {"*"},
          .code = "getlocal0\ngetproperty item\npushstring \"Five\"\nsetproperty caption\nreturnvoid"},
         {.name = "Main.onLeave",
          .params = {"*"},
          .code = "getlocal0\npushbyte 3\ncallpropvoid gotoAndStop 1\nreturnvoid"}},
        {avm2test::slot("menu"), avm2test::slot("item")});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("menu.swf").toStdString();
    const swf::Bytes bytes = movieWith({block}, 8);
    writeFile(path, bytes);

    FlashControl control;
    ASSERT_NO_FATAL_FAILURE(showMovieIn(control, path));
    ASSERT_EQ(control.frameNum(), 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), control.mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(&control, &event);
    QMenu* menu = control.findChild<QMenu*>("movieContextMenu");
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts.join("|").toStdString(), "Five|Mute");
    menu->actions().front()->trigger();
    EXPECT_EQ(control.frameNum(), 4);
    menu->close();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_EQ(control.frameNum(), 2);
}

} // namespace
