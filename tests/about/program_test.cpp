// The About box from the running program: Help > About and the toolbar's question mark both
// show it modally over the frame; it ends without touching the frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include "about_dlg.h"
#include "app_session.h"

namespace {

QAction* menuAction(AppSession& app, UINT id) {
    for (QMenu* m : app.frame()->GetMainWindow()->menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->data().toUInt() == id)
                return a;
    return nullptr;
}

QToolButton* toolButton(AppSession& app, UINT id) {
    auto* bar = app.frame()->GetMainWindow()->findChild<QToolBar*>("AfxToolBar");
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toUInt() == id)
            return qobject_cast<QToolButton*>(bar->widgetForAction(a));
    return nullptr;
}

TEST(AboutFromTheProgram, HelpMenuAndQuestionMarkShowTheBox) {
    struct Case {
        const char* what;
        std::function<void(AppSession&)> open;
    };
    const Case cases[] = {
        {"Help > About", [](AppSession& app) { menuAction(app, ID_APP_ABOUT)->trigger(); }},
        {"toolbar question mark",
         [](AppSession& app) { QTest::mouseClick(toolButton(app, ID_APP_ABOUT), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        AppSession app;
        ASSERT_TRUE(app.started());
        app.paint();
        ASSERT_NE(menuAction(app, ID_APP_ABOUT), nullptr);
        ASSERT_NE(toolButton(app, ID_APP_ABOUT), nullptr);
        QString title, link;
        bool transientForFrame = false;
        WhenModal<QDialog>([&](QDialog* box) {
            title = box->windowTitle();
            for (QWidget* w : box->findChildren<QWidget*>())
                if (w->windowTitle().contains('@'))
                    link = w->windowTitle();
            transientForFrame = box->windowHandle() && box->windowHandle()->transientParent() ==
                                                           app.frame()->GetMainWindow()->windowHandle();
            box->findChild<QPushButton*>()->click();
        });
        c.open(app);
        EXPECT_EQ(title, "About Spoolmar") << c.what;
        EXPECT_EQ(link, SPOOLMAR_CONTACT_ADDRESS) << c.what;
        EXPECT_TRUE(transientForFrame) << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
        EXPECT_TRUE(app.frame()->IsWindowVisible()) << c.what;
    }
}

} // namespace
