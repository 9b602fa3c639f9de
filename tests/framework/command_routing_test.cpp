// Commands go to the view first (then its document), then the frame, then the application; the
// update pass disables items nobody handles.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QWidget>

#include "afxwin.h"

namespace {

std::string g_handledBy;

enum : UINT {
    kAll = 1000,  // view, document, frame, application
    kDocFrameApp, // document, frame, application
    kFrameApp,    // frame, application
    kAppOnly,     // application
    kNobody,
};

class RouteApp : public CWinApp {
public:
    afx_msg void OnAny() { g_handledBy = "app"; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteApp, CWinApp)
ON_COMMAND(kAll, OnAny)
ON_COMMAND(kDocFrameApp, OnAny)
ON_COMMAND(kFrameApp, OnAny)
ON_COMMAND(kAppOnly, OnAny)
END_MESSAGE_MAP()

RouteApp g_routeApp;

class RouteDoc : public CDocument {
    DECLARE_DYNCREATE(RouteDoc)
public:
    afx_msg void OnAny() { g_handledBy = "document"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteDoc, CDocument)
BEGIN_MESSAGE_MAP(RouteDoc, CDocument)
ON_COMMAND(kAll, OnAny)
ON_COMMAND(kDocFrameApp, OnAny)
END_MESSAGE_MAP()

class RouteView : public CView {
    DECLARE_DYNCREATE(RouteView)
public:
    void OnDraw(CDC*) override {}
    afx_msg void OnAny() { g_handledBy = "view"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteView, CView)
BEGIN_MESSAGE_MAP(RouteView, CView)
ON_COMMAND(kAll, OnAny)
END_MESSAGE_MAP()

class RouteFrame : public CFrameWnd {
    DECLARE_DYNCREATE(RouteFrame)
public:
    afx_msg void OnAny() { g_handledBy = "frame"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(RouteFrame, CFrameWnd)
ON_COMMAND(kAll, OnAny)
ON_COMMAND(kDocFrameApp, OnAny)
ON_COMMAND(kFrameApp, OnAny)
END_MESSAGE_MAP()

class CommandRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        static char arg0[] = "framework_tests";
        static char* argv[] = {arg0, nullptr};
        AfxWinInit(1, argv);
        g_routeApp.AddDocTemplate(new CSingleDocTemplate(
            128, RUNTIME_CLASS(RouteDoc), RUNTIME_CLASS(RouteFrame), RUNTIME_CLASS(RouteView)));
        g_routeApp.OnFileNew();
        frame = dynamic_cast<CFrameWnd*>(g_routeApp.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { AfxWinTerm(); }
    CFrameWnd* frame = nullptr;
};

TEST_F(CommandRoutingTest, ViewThenDocumentThenFrameThenApplication) {
    struct Case {
        UINT id;
        const char* expected;
    };
    for (const Case& c : {Case{kAll, "view"}, Case{kDocFrameApp, "document"}, Case{kFrameApp, "frame"},
                          Case{kAppOnly, "app"}, Case{kNobody, ""}}) {
        g_handledBy.clear();
        const LRESULT handled = frame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(g_handledBy, c.expected) << c.id;
        EXPECT_EQ(handled != 0, *c.expected != 0) << c.id;
    }
}

TEST_F(CommandRoutingTest, UpdatePassEnablesExactlyTheHandledCommands) {
    for (UINT id : {kAll, kAppOnly, kNobody}) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        EXPECT_EQ(ui.m_bEnabled, id != kNobody ? TRUE : FALSE) << id;
    }
}

TEST_F(CommandRoutingTest, NewDocumentTakesTheDefaultTitleAndTheCaptionFollowsTheTitle) {
    // Document string 128: window title "Spoolmar", document name empty.
    EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), "Untitled");
    EXPECT_EQ(frame->m_hWnd->windowTitle().toStdString(), "Untitled - Spoolmar");
    frame->GetActiveDocument()->SetTitle("");
    EXPECT_EQ(frame->m_hWnd->windowTitle().toStdString(), " - Spoolmar");
}

TEST(RuntimeClassTest, KnowsNamesBasesAndCreatesDynamicClasses) {
    EXPECT_STREQ(RUNTIME_CLASS(RouteFrame)->m_lpszClassName, "RouteFrame");
    EXPECT_TRUE(RUNTIME_CLASS(RouteFrame)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(RUNTIME_CLASS(RouteDoc)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    CObject* o = RUNTIME_CLASS(RouteDoc)->CreateObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CDocument)));
    delete o;
    EXPECT_EQ(RUNTIME_CLASS(CView)->CreateObject(), nullptr); // abstract: no factory
}

} // namespace
