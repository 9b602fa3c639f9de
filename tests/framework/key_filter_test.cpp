// Every key-down reaches the frame's PreTranslateMessage before Qt matches shortcuts and before
// the focused widget sees it; TRUE consumes it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTest>

#include "afxwin.h"

namespace {

std::vector<std::string> g_log;

class KeyFrame : public CFrameWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        g_log.push_back("pre " + std::to_string(pMsg->message) + " " + std::to_string(pMsg->wParam));
        return pMsg->message == WM_KEYDOWN && pMsg->wParam == 'Y';
    }
};

class FocusedWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt && e->key() != Qt::Key_Shift)
            g_log.push_back("press");
    }
};

TEST(KeyFilterTest, FrameSeesEachKeyDownBeforeShortcutsAndTheFocusedWidget) {
    auto* frame = new KeyFrame;
    ASSERT_TRUE(frame->Create(nullptr, "keys", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    auto* main = frame->GetMainWindow();
    auto* focused = new FocusedWidget(main);
    focused->setFocusPolicy(Qt::StrongFocus);
    main->setCentralWidget(focused);
    auto* shortcut = new QAction(main);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QObject::connect(shortcut, &QAction::triggered, [] { g_log.push_back("shortcut"); });
    main->addAction(shortcut);
    frame->ShowWindow(SW_SHOW);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    focused->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focused);

    const std::string keyDown = std::to_string(WM_KEYDOWN), sysKeyDown = std::to_string(WM_SYSKEYDOWN);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> expected;
    };
    for (const Case& c : {
             Case{"plain key", Qt::Key_X, Qt::NoModifier, {"pre " + keyDown + " 88", "press"}},
             Case{"shortcut", Qt::Key_K, Qt::ControlModifier, {"pre " + keyDown + " 75", "shortcut"}},
             Case{"consumed", Qt::Key_Y, Qt::NoModifier, {"pre " + keyDown + " 89"}},
             Case{"consumed shortcut key", Qt::Key_Y, Qt::ShiftModifier, {"pre " + keyDown + " 89"}},
             Case{"alt arrives as system key",
                  Qt::Key_X,
                  Qt::AltModifier,
                  {"pre " + sysKeyDown + " 88", "press"}},
             Case{"escape", Qt::Key_Escape, Qt::NoModifier, {"pre " + keyDown + " 27", "press"}},
         }) {
        g_log.clear();
        QTest::keyClick(focused, c.key, c.mods);
        EXPECT_EQ(g_log, c.expected) << c.what;
    }

    // Three key-downs of the same key are three messages.
    g_log.clear();
    for (int i = 0; i < 3; ++i)
        QTest::keyPress(focused, Qt::Key_Right);
    QTest::keyRelease(focused, Qt::Key_Right);
    const std::string right = "pre " + keyDown + " " + std::to_string(VK_RIGHT);
    EXPECT_EQ(g_log, (std::vector<std::string>{right, "press", right, "press", right, "press"}));

    // A dialog of the frame is a window of its own: its keys stay its own.
    {
        QDialog dialog(main);
        auto* inside = new FocusedWidget(&dialog);
        inside->setFocusPolicy(Qt::StrongFocus);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        inside->setFocus();
        g_log.clear();
        QTest::keyClick(inside, Qt::Key_Y);
        EXPECT_EQ(g_log, (std::vector<std::string>{"press"}));
    }
    frame->DestroyWindow();
}

} // namespace
