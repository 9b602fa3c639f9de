// The frame's key table through real key events, with the real player control.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app_session.h"

namespace {

enum class Movie { None, Stopped, Playing };

struct KeyCase {
    const char* what;
    Movie movie;
    bool locked;
    long startFrame;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool playingAfter;
    long frameAfter; // -1: not examined (the movie plays on)
    bool closed;
};

class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

// A test name made of the case's words: letters and digits kept, the rest turned into underscores.
std::string CaseName(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Shown by the test runner in place of the case's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

TEST_P(KeyTableTest, KeyDoesWhatTheTableSays) {
    const KeyCase& c = GetParam();
    const std::string movie = WriteMovie("keys.swf", 100, 12.0);
    AppSession app(c.movie == Movie::None ? std::vector<std::string>{} : std::vector<std::string>{movie});
    ASSERT_TRUE(app.started());
    app.paint();
    ASSERT_NE(g_pFlash, nullptr);
    if (c.movie != Movie::None) {
        g_pFlash->StopPlay();
        g_pFlash->SetFrameNum(c.startFrame);
        if (c.movie == Movie::Playing)
            g_pFlash->Play();
    }
    if (c.locked)
        app.frame()->SendMessage(WM_COMMAND, ID_KEYS_LOCK, 0);
    ASSERT_EQ(app.frame()->IsKeysLocked(), c.locked ? TRUE : FALSE);
    app.focusView();
    QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
    if (c.closed) {
        EXPECT_EQ(theApp.m_pMainWnd, nullptr) << c.what;
        return;
    }
    ASSERT_NE(theApp.m_pMainWnd, nullptr) << c.what;
    EXPECT_EQ(g_pFlash->IsPlaying(), c.playingAfter ? TRUE : FALSE) << c.what;
    if (c.frameAfter >= 0) {
        EXPECT_EQ(g_pFlash->GetFrameNum(), c.frameAfter) << c.what;
    }
}

// The control keeps a frame number within 0..total-1: a step to the total stays on the last frame.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(KeyCase{"Right steps while stopped", Movie::Stopped, false, 10, Qt::Key_Right,
                              Qt::NoModifier, false, 11, false},
                      KeyCase{"Left steps back while stopped", Movie::Stopped, false, 10, Qt::Key_Left,
                              Qt::NoModifier, false, 9, false},
                      KeyCase{"Left at frame 0 does nothing", Movie::Stopped, false, 0, Qt::Key_Left,
                              Qt::NoModifier, false, 0, false},
                      KeyCase{"Right at total-1 asks for the total", Movie::Stopped, false, 99, Qt::Key_Right,
                              Qt::NoModifier, false, 99, false},
                      KeyCase{"Ctrl+Right steps like Right", Movie::Stopped, false, 10, Qt::Key_Right,
                              Qt::ControlModifier, false, 11, false},
                      KeyCase{"Space plays a stopped movie", Movie::Stopped, false, 10, Qt::Key_Space,
                              Qt::NoModifier, true, -1, false},
                      KeyCase{"Shift+Space toggles like Space", Movie::Stopped, false, 10, Qt::Key_Space,
                              Qt::ShiftModifier, true, -1, false},
                      KeyCase{"Space stops a playing movie", Movie::Playing, false, 10, Qt::Key_Space,
                              Qt::NoModifier, false, -1, false},
                      KeyCase{"Right does nothing while playing", Movie::Playing, false, 10, Qt::Key_Right,
                              Qt::NoModifier, true, -1, false},
                      KeyCase{"Alt+Right passes unexamined", Movie::Stopped, false, 10, Qt::Key_Right,
                              Qt::AltModifier, false, 10, false},
                      KeyCase{"locked: Space does nothing", Movie::Stopped, true, 10, Qt::Key_Space,
                              Qt::NoModifier, false, 10, false},
                      KeyCase{"locked: Right does nothing", Movie::Stopped, true, 10, Qt::Key_Right,
                              Qt::NoModifier, false, 10, false},
                      KeyCase{"locked: Escape does not close", Movie::Stopped, true, 10, Qt::Key_Escape,
                              Qt::NoModifier, false, 10, false},
                      KeyCase{"no movie: Space does nothing", Movie::None, false, 0, Qt::Key_Space,
                              Qt::NoModifier, false, 0, false},
                      KeyCase{"no movie: Right does nothing", Movie::None, false, 0, Qt::Key_Right,
                              Qt::NoModifier, false, 0, false},
                      KeyCase{"Escape closes with a movie", Movie::Playing, false, 10, Qt::Key_Escape,
                              Qt::NoModifier, false, -1, true},
                      KeyCase{"Escape closes without a movie", Movie::None, false, 0, Qt::Key_Escape,
                              Qt::NoModifier, false, -1, true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return CaseName(info.param.what); });

TEST(KeyFocusTest, KeysReachTheFrameWhileThePlayerControlHasTheFocus) {
    const std::string movie = WriteMovie("focus.swf", 100, 12.0);
    AppSession app({movie});
    app.paint();
    g_pFlash->StopPlay();
    g_pFlash->SetFrameNum(20);
    app.focusView();
    QWidget* control = g_pFlash->m_hWnd;
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Right);
    EXPECT_EQ(g_pFlash->GetFrameNum(), 21);
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(g_pFlash->IsPlaying(), TRUE);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

} // namespace

namespace {

TEST(KeyFocusTest, EscapeInAnOpenMenuClosesTheMenuNotThePlayer) {
    AppSession app;
    app.paint();
    app.focusView();
    QMenu* file = app.frame()->GetMainWindow()->menuBar()->findChildren<QMenu*>().value(0);
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_FALSE(file->isVisible());
    EXPECT_NE(theApp.m_pMainWnd, nullptr);
}

} // namespace
