// Hosting a registered control and calling it by dispatch id, with the conversions of the calls.
// The control here is a stand-in for the hosting mechanism only: it records what arrives and
// answers what the test tells it to.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "afxwin.h"

namespace {

const CLSID kTestClsid = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Recorded {
    DISPID id = 0;
    unsigned short flags = 0;
    std::vector<VARIANT> args;
};

struct ControlScript {
    std::vector<Recorded> calls;
    HRESULT hr = S_OK;
    VARIANT answer;
};

class StandInControl : public IHostedControl {
public:
    StandInControl(QWidget* parent, ControlScript* script)
        : m_widget(new QWidget(parent)), m_script(script) {}
    QWidget* Widget() override { return m_widget; }
    HRESULT Invoke(DISPID id, unsigned short flags, const std::vector<VARIANT>& args,
                   VARIANT* result) override {
        m_script->calls.push_back({id, flags, args});
        if (result)
            *result = m_script->answer;
        return m_script->hr;
    }

private:
    QWidget* m_widget;
    ControlScript* m_script;
};

class ControlHostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxRegisterControl(kTestClsid, [this](QWidget* parent) -> std::unique_ptr<IHostedControl> {
            return std::make_unique<StandInControl>(parent, &script);
        });
        ASSERT_TRUE(host.Create(nullptr, "host", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override { AfxUnregisterControl(kTestClsid); }
    ControlScript script;
    CWnd host;
};

TEST_F(ControlHostingTest, CreatesTheRegisteredControlAsAChildWindow) {
    CWnd ctrl;
    ASSERT_TRUE(ctrl.CreateControl(kTestClsid, "mar", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                   CRect(10, 10, 100, 100), &host, 1));
    ASSERT_NE(ctrl.m_hWnd, nullptr);
    QWidget* window = ctrl.GetOuterWidget();
    EXPECT_EQ(window->parentWidget(), host.m_hWnd);
    EXPECT_EQ(window->geometry(), QRect(10, 10, 90, 90));
    EXPECT_EQ(host.GetDlgItem(1), &ctrl);
    host.ShowWindow(SW_SHOW);
    EXPECT_TRUE(ctrl.IsWindowVisible());
    // WS_BORDER: the control sits inside a one-pixel black border.
    EXPECT_EQ(ctrl.m_hWnd->geometry().size(), QSize(88, 88));
    const QImage grab = window->grab().toImage();
    EXPECT_EQ(grab.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(grab.pixel(89, 45), qRgb(0, 0, 0));
    ctrl.MoveWindow(0, 0, 50, 40);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 50, 40));
    EXPECT_EQ(ctrl.m_hWnd->geometry().size(), QSize(48, 38));
}

TEST_F(ControlHostingTest, PassesArgumentsInOrderWithTheirTypes) {
    CWnd ctrl;
    ASSERT_TRUE(ctrl.CreateControl(kTestClsid, "mar", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
    static const BYTE parms[] = VTS_BSTR VTS_I4 VTS_BOOL;
    ctrl.InvokeHelper(0x66, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, "/tmp/a b.swf", 37L, TRUE);
    ASSERT_EQ(script.calls.size(), 1u);
    const Recorded& call = script.calls[0];
    EXPECT_EQ(call.id, 0x66);
    EXPECT_EQ(call.flags, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(call.args.size(), 3u);
    EXPECT_EQ(call.args[0].vt, VT_BSTR);
    EXPECT_EQ(call.args[0].bstrVal, "/tmp/a b.swf");
    EXPECT_EQ(call.args[1].vt, VT_I4);
    EXPECT_EQ(call.args[1].lVal, 37);
    EXPECT_EQ(call.args[2].vt, VT_BOOL);
    EXPECT_TRUE(call.args[2].boolVal);
}

TEST_F(ControlHostingTest, ConvertsResultsAndLeavesThemEmptyOnFailure) {
    CWnd ctrl;
    ASSERT_TRUE(ctrl.CreateControl(kTestClsid, "mar", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
    struct Case {
        const char* what;
        HRESULT hr;
        VARIANT answer;
        long expectedLong;
        BOOL expectedBool;
        const char* expectedString;
    };
    for (const Case& c : {
             Case{"ok", S_OK, VARIANT::Bool(true), 1, TRUE, ""},
             Case{"false", S_OK, VARIANT::Bool(false), 0, FALSE, ""},
             Case{"i4 as bool", S_OK, VARIANT::I4(5), 5, TRUE, ""},
             Case{"string", S_OK, VARIANT::Bstr("\xC3\xA9t\xC3\xA9.swf"), 0, FALSE, "\xC3\xA9t\xC3\xA9.swf"},
             Case{"failure", E_FAIL, VARIANT::I4(9), 0, FALSE, ""},
         }) {
        script.hr = c.hr;
        script.answer = c.answer;
        long l = 12345;
        BOOL b = 77;
        CString s("stale");
        ctrl.InvokeHelper(0x6B, DISPATCH_PROPERTYGET, VT_I4, &l, nullptr);
        ctrl.InvokeHelper(0x81, DISPATCH_METHOD, VT_BOOL, &b, nullptr);
        ctrl.InvokeHelper(0x66, DISPATCH_PROPERTYGET, VT_BSTR, &s, nullptr);
        EXPECT_EQ(l, c.expectedLong) << c.what;
        EXPECT_EQ(b, c.expectedBool) << c.what;
        EXPECT_STREQ(s, c.expectedString) << c.what;
    }
}

TEST_F(ControlHostingTest, WithoutAControlCallsDoNothingAndResultsStayEmpty) {
    const CLSID unknown = {0xDEAD, 0, 0, {}};
    CWnd ctrl;
    EXPECT_FALSE(ctrl.CreateControl(unknown, "mar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host, 1));
    long l = 5;
    BOOL b = TRUE;
    CString s("x");
    ctrl.InvokeHelper(0x6B, DISPATCH_PROPERTYGET, VT_I4, &l, nullptr);
    ctrl.InvokeHelper(0x81, DISPATCH_METHOD, VT_BOOL, &b, nullptr);
    ctrl.InvokeHelper(0x66, DISPATCH_PROPERTYGET, VT_BSTR, &s, nullptr);
    static const BYTE parms[] = VTS_BSTR;
    ctrl.InvokeHelper(0x66, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, "x");
    EXPECT_EQ(l, 0);
    EXPECT_EQ(b, FALSE);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(ctrl.IsWindowVisible());
    EXPECT_TRUE(script.calls.empty());
}

} // namespace
