// Qt's events reach a window as the platform's messages, in the platform's order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "afxwin.h"

namespace {

class LogWnd : public CWnd {
public:
    std::vector<std::string> log;
    BOOL eraseResult = TRUE;

    afx_msg void OnTimer(UINT nIDEvent) { log.push_back("timer " + std::to_string(nIDEvent)); }
    afx_msg BOOL OnEraseBkgnd(CDC*) {
        log.push_back("erase");
        return eraseResult;
    }
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        log.push_back(dc.m_hDC ? "paint" : "paint without surface");
    }
    afx_msg void OnSize(UINT, int cx, int cy) {
        log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    afx_msg void OnLButtonDown(UINT, CPoint p) {
        log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    afx_msg void OnLButtonUp(UINT, CPoint) { log.push_back("up"); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { log.push_back("dblclk"); }
    afx_msg void OnDestroy() { log.push_back("destroy"); }
    void PostNcDestroy() override { log.push_back("ncdestroy"); }

    void take(std::vector<std::string>* out) {
        *out = log;
        log.clear();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LogWnd, CWnd)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class WndMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.Create(nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(wnd.Create(nullptr, "w", WS_CHILD | WS_VISIBLE, CRect(10, 20, 110, 80), &parent, 7));
        QApplication::processEvents();
        wnd.log.clear();
    }
    CWnd parent;
    LogWnd wnd;
};

TEST_F(WndMessagesTest, TimerTicksArriveAsWmTimerWithTheirId) {
    wnd.SetTimer(5, 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wnd.log.empty(); }, 5000));
    EXPECT_EQ(wnd.log.front(), "timer 5");
    EXPECT_TRUE(wnd.KillTimer(5));
    EXPECT_FALSE(wnd.KillTimer(5));
}

TEST_F(WndMessagesTest, InvalidateWithEraseSendsEraseBeforePaintAndWithoutEraseOnlyPaint) {
    struct Case {
        BOOL erase;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{TRUE, {"erase", "paint"}}, Case{FALSE, {"paint"}}}) {
        wnd.Invalidate(c.erase);
        wnd.UpdateWindow();
        std::vector<std::string> got;
        wnd.take(&got);
        EXPECT_EQ(got, c.expected) << c.erase;
    }
}

TEST_F(WndMessagesTest, MoveWindowResizesClientAndSendsWmSize) {
    wnd.MoveWindow(0, 0, 50, 30, TRUE);
    ASSERT_FALSE(wnd.log.empty());
    EXPECT_EQ(wnd.log.front(), "size 50x30");
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 50, 30));
    EXPECT_TRUE(wnd.IsWindowVisible());
}

TEST_F(WndMessagesTest, DoubleClickArrivesAsDownUpDblclkUp) {
    // What a window system sends for a double click (QTest's own double click is the third event
    // alone).
    QTest::mouseClick(wnd.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(12, 7));
    QTest::mouseDClick(wnd.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(12, 7));
    QTest::mouseRelease(wnd.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(12, 7));
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"down 12,7", "up", "dblclk", "up"}));
}

TEST_F(WndMessagesTest, WmCloseWithoutHandlerDestroysTheWindow) {
    wnd.SendMessage(WM_CLOSE);
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"destroy", "ncdestroy"}));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_FALSE(wnd.IsWindowVisible());
}

// A window over a push button: whether the button still sees the press depends on Default().
class ButtonWnd : public CWnd {
public:
    bool callDefault = false;
    afx_msg void OnLButtonDown(UINT, CPoint) {
        if (callDefault)
            Default();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ButtonWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(WndDefaultTest, DefaultHandsTheMessageToTheWidgetsOwnHandling) {
    for (bool callDefault : {true, false}) {
        QPushButton button("b");
        button.resize(40, 20);
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        ButtonWnd wnd;
        wnd.callDefault = callDefault;
        ASSERT_TRUE(wnd.SubclassWindow(&button));
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(clicks, callDefault ? 1 : 0) << callDefault;
        wnd.UnsubclassWindow();
    }
}

} // namespace
