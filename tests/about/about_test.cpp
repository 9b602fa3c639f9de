// The About box and its link, as real widgets on the offscreen platform: layout from the dialog
// template, colours read back from grabs, clicks through the shell's "open" (caught by a URL
// handler, so no mail client starts), the beep on failure, and the cursor over each control.
#include <set>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "about_dlg.h"
#include "afximpl.h"
#include "cursor.h"
#include "shellexec.h"
#include "winapp.h"

namespace {

const QRgb kBlue = qRgb(0, 0, 255), kPurple = qRgb(128, 0, 128);
// A dialog background no default colour has, to see it show through.
const QColor kDialogBackground(180, 230, 190);

// Receives what the shell's "open" hands to the desktop for mailto: addresses.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    MailCatcher() { QDesktopServices::setUrlHandler("mailto", this, "open"); }
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler("mailto"); }
    std::vector<QString> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url.toString()); }
};

class BeepCounter {
public:
    BeepCounter() {
        AfxSetMessageBeepHook([this](UINT type) { beeps.push_back(type); });
    }
    ~BeepCounter() { AfxSetMessageBeepHook({}); }
    std::vector<UINT> beeps;
};

// The template's controls in template order.
std::vector<QWidget*> controls(const CDialog& dlg) {
    std::vector<QWidget*> out;
    for (QObject* o : dlg.m_hWnd->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            out.push_back(w);
    return out;
}

int mulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

std::set<QRgb> coloursIn(const QImage& image, const QRect& r) {
    std::set<QRgb> out;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            out.insert(image.pixel(x, y) | 0xFF000000u);
    return out;
}

// The longest horizontal run of colour c inside r.
int longestRun(const QImage& image, const QRect& r, QRgb c) {
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int run = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            run = (image.pixel(x, y) | 0xFF000000u) == c ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

void moveMouseOver(QWidget* w) {
    const QPoint p = w->rect().center();
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void click(QWidget* w) {
    const QPoint p = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

bool isLinkHand(const QCursor& c) {
    const QCursor hand = AfxLoadCursorResource(IDC_LINKHAND);
    return c.shape() == Qt::BitmapCursor && c.hotSpot() == QPoint(0, 0) &&
           c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
               hand.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// An About box shown modelessly, on a background of its own.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dlg.Create(IDD_ABOUTBOX));
        QPalette pal = dlg.m_hWnd->palette();
        pal.setColor(QPalette::Window, kDialogBackground);
        dlg.m_hWnd->setPalette(pal);
        dlg.ShowWindow(SW_SHOW);
        QApplication::processEvents();
        items = controls(dlg);
        ASSERT_EQ(items.size(), 6u);
        link = items[3];
    }
    void TearDown() override { dlg.DestroyWindow(); }

    QImage grab() { return dlg.m_hWnd->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    CAboutDlg dlg;
    std::vector<QWidget*> items;
    QWidget* link = nullptr;
};

TEST_F(AboutBox, ControlsSitAtTheTemplateRectanglesInDialogUnits) {
    const DialogResource* t = AfxLoadDialogResource(IDD_ABOUTBOX);
    ASSERT_NE(t, nullptr);
    // Dialog units from the dialog font: average width of the alphabet, and the height.
    const QFontMetrics fm(dlg.m_hWnd->font());
    const int avg =
        (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int height = fm.height();
    EXPECT_EQ(dlg.GetDialogBaseUnits(), CSize(avg, height));
    EXPECT_EQ(dlg.m_hWnd->size(), QSize(mulDiv(236, avg, 4), mulDiv(77, height, 8)));
    EXPECT_EQ(dlg.m_hWnd->windowTitle(), "About Spoolmar");
    // 8 points at the screen's resolution, in the template's face or the system's sans face.
    EXPECT_EQ(dlg.m_hWnd->font().pixelSize(), mulDiv(8, dlg.m_hWnd->logicalDpiY(), 72));
    EXPECT_FALSE(dlg.m_hWnd->font().underline());

    for (size_t i = 0; i < items.size(); ++i) {
        const DialogItemResource& item = t->items[i];
        const QRect expected(mulDiv(item.x, avg, 4), mulDiv(item.y, height, 8), mulDiv(item.cx, avg, 4),
                             mulDiv(item.cy, height, 8));
        EXPECT_EQ(items[i]->geometry(), expected) << i;
        EXPECT_EQ(items[i]->windowTitle().toStdString(), item.text) << i;
        EXPECT_TRUE(items[i]->isVisible()) << i;
    }
    auto* ok = qobject_cast<QPushButton*>(items[2]);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dlg.m_wndLink.m_hWnd, link);
    EXPECT_EQ(dlg.m_wndLink.m_link, "mailto:" + dlg.m_wndLink.GetWindowText());
    EXPECT_EQ(dlg.m_wndLink.GetWindowText(), SPOOLMAR_CONTACT_ADDRESS);
    // The whole address shows in the link's rectangle.
    EXPECT_LE(QFontMetrics(link->font()).horizontalAdvance(SPOOLMAR_CONTACT_ADDRESS), link->width());
}

TEST_F(AboutBox, LinkIsBlueUnderlinedOnTheDialogBackgroundThenPurple) {
    QImage shot = grab();
    const QRect r = link->geometry();
    std::set<QRgb> colours = coloursIn(shot, r);
    EXPECT_TRUE(colours.count(kBlue));
    EXPECT_FALSE(colours.count(kPurple));
    EXPECT_TRUE(colours.count(kDialogBackground.rgb()));  // no fill of its own
    EXPECT_GE(longestRun(shot, r, kBlue), r.width() / 2); // the underline
    EXPECT_TRUE(dlg.m_wndLink.GetStyle() & SS_NOTIFY);
    // The link's font is the dialog's, underlined.
    const QFont linkFont = *static_cast<HFONT>(dlg.m_wndLink.m_font);
    EXPECT_TRUE(linkFont.underline());
    EXPECT_EQ(linkFont.family(), dlg.m_hWnd->font().family());
    EXPECT_EQ(linkFont.pixelSize(), dlg.m_hWnd->font().pixelSize());
    EXPECT_EQ(linkFont.weight(), dlg.m_hWnd->font().weight());

    // Other text keeps the default look: its own face-coloured background, no link colours.
    std::set<QRgb> other = coloursIn(shot, items[5]->geometry());
    EXPECT_FALSE(other.count(kBlue));
    EXPECT_FALSE(other.count(kDialogBackground.rgb()));

    MailCatcher mail;
    click(link);
    ASSERT_EQ(mail.urls.size(), 1u);
    QApplication::processEvents();
    shot = grab();
    colours = coloursIn(shot, r);
    EXPECT_TRUE(colours.count(kPurple));
    EXPECT_FALSE(colours.count(kBlue));
    EXPECT_GE(longestRun(shot, r, kPurple), r.width() / 2);
}

TEST_F(AboutBox, ClickOpensTheMailAddressAndAgainWhenVisited) {
    MailCatcher mail;
    BeepCounter beeps;
    grab(); // the first paint lets the link take the mouse
    click(link);
    click(link);
    EXPECT_EQ(mail.urls, (std::vector<QString>{"mailto:sp@example.org", "mailto:sp@example.org"}));
    EXPECT_TRUE(dlg.m_wndLink.m_bVisited);
    EXPECT_TRUE(beeps.beeps.empty());
}

TEST_F(AboutBox, ClickWithNoTargetOpensTheTextAndKeepsIt) {
    MailCatcher mail;
    dlg.m_wndLink.m_link = "";
    dlg.m_wndLink.SetWindowText("mailto:other@example.org");
    grab();
    click(link);
    EXPECT_EQ(mail.urls, (std::vector<QString>{"mailto:other@example.org"}));
    EXPECT_EQ(dlg.m_wndLink.m_link, "mailto:other@example.org");
    dlg.m_wndLink.SetWindowText("changed");
    click(link);
    EXPECT_EQ(mail.urls.back(), "mailto:other@example.org");
}

TEST_F(AboutBox, FailedOpenBeepsOnceAndStaysBlue) {
    BeepCounter beeps;
    // No handler and no desktop launcher to be found: the shell cannot open the address.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    grab();
    click(link);
    qputenv("PATH", path);
    EXPECT_EQ(beeps.beeps, (std::vector<UINT>{0}));
    EXPECT_FALSE(dlg.m_wndLink.m_bVisited);
    const std::set<QRgb> colours = coloursIn(grab(), link->geometry());
    EXPECT_TRUE(colours.count(kBlue));
    EXPECT_FALSE(colours.count(kPurple));
}

TEST_F(AboutBox, HandOverTheLinkArrowElsewhere) {
    grab();
    moveMouseOver(link);
    EXPECT_TRUE(isLinkHand(link->cursor()));
    for (size_t i : {0u, 1u, 4u, 5u}) {
        moveMouseOver(items[i]);
        EXPECT_EQ(items[i]->cursor().shape(), Qt::ArrowCursor) << i;
    }
    moveMouseOver(dlg.m_hWnd);
    EXPECT_EQ(dlg.m_hWnd->cursor().shape(), Qt::ArrowCursor);
}

TEST(AboutBoxBeforePaint, LinkTakesTheMouseOnlyOnceItHasPainted) {
    CAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ABOUTBOX));
    QWidget* link = dlg.m_wndLink.m_hWnd;
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(dlg.m_wndLink.GetStyle() & SS_NOTIFY);
    moveMouseOver(link);
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    MailCatcher mail;
    click(link);
    EXPECT_TRUE(mail.urls.empty());
    link->grab();
    moveMouseOver(link);
    EXPECT_TRUE(isLinkHand(link->cursor()));
    dlg.DestroyWindow();
}

// A dialog whose one static, of the given style, is bound to the link class.
class OneStaticDialog : public CDialog {
public:
    CStaticLink m_wndLink;

    static DialogResource Template(uint32_t staticStyle) {
        DialogResource t;
        t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
        t.cx = 100;
        t.cy = 20;
        t.fontName = "MS Sans Serif";
        t.items.push_back({"static", "link text", IDC_LINK,
                           static_cast<uint32_t>(WS_CHILD | WS_VISIBLE) | staticStyle, 2, 2, 90, 12});
        return t;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LINK, m_wndLink); }
};

TEST(StaticLink, OnlyPlainTextStaticsTakeLinkColoursButAllGetNotify) {
    struct Case {
        const char* what;
        uint32_t style;
        bool link;
    };
    const Case cases[] = {
        {"left", SS_LEFT, true},           {"centred", SS_CENTER, true}, {"right", SS_RIGHT, true},
        {"no prefix", SS_NOPREFIX, false}, {"icon", SS_ICON, false},     {"frame", SS_BLACKFRAME, false},
    };
    for (const Case& c : cases) {
        OneStaticDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(OneStaticDialog::Template(c.style))) << c.what;
        dlg.ShowWindow(SW_SHOW);
        const QImage shot = dlg.m_hWnd->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::set<QRgb> colours = coloursIn(shot, dlg.m_wndLink.m_hWnd->geometry());
        EXPECT_EQ(colours.count(kBlue) > 0, c.link) << c.what;
        EXPECT_EQ(static_cast<HFONT>(dlg.m_wndLink.m_font) != nullptr, c.link) << c.what;
        EXPECT_TRUE(dlg.m_wndLink.GetStyle() & SS_NOTIFY) << c.what;
        dlg.DestroyWindow();
    }
}

TEST(AboutBoxModal, OkAndEscapeEndTheBox) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        INT_PTR result;
    };
    const Case cases[] = {
        {"OK button",
         [](QWidget* box) {
             for (auto* b : box->findChildren<QPushButton*>())
                 b->click();
         },
         IDOK},
        {"Escape",
         [](QWidget* box) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(box, &esc);
         },
         IDCANCEL},
        {"window closed", [](QWidget* box) { box->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAboutDlg dlg;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen = box->windowTitle() == "About Spoolmar";
            c.act(box);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
        EXPECT_TRUE(seen) << c.what;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
        EXPECT_EQ(dlg.m_wndLink.m_hWnd, nullptr) << c.what;
    }
}

TEST(ShellExecute, OpenVerbOnAddressesAndFiles) {
    MailCatcher mail;
    struct Case {
        const char* verb;
        const char* file;
        bool succeeds; // result above 32
        uintptr_t failure;
    };
    const Case cases[] = {
        {"open", "mailto:x@example.org", true, 0},
        {nullptr, "mailto:y@example.org", true, 0}, // no verb: the default, open
        {"print", "mailto:x@example.org", false, SE_ERR_NOASSOC},
        {"open", "", false, ERROR_FILE_NOT_FOUND},
        {"open", "/no/such/folder/movie.swf", false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const uintptr_t r = reinterpret_cast<uintptr_t>(
            ShellExecute(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWNORMAL));
        if (c.succeeds) {
            EXPECT_GT(r, 32u) << c.file;
        } else {
            EXPECT_EQ(r, c.failure) << c.file;
        }
    }
    EXPECT_EQ(mail.urls, (std::vector<QString>{"mailto:x@example.org", "mailto:y@example.org"}));
}

// The main window's key pre-translation sees keys of its own windows, not the About box's.
class KeyCountingWnd : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        keyDowns += pMsg->message == WM_KEYDOWN;
        return FALSE;
    }
    int keyDowns = 0;
};

TEST(AboutBoxModal, KeysInTheBoxDoNotReachTheMainWindow) {
    CWinApp app;
    KeyCountingWnd main;
    ASSERT_TRUE(main.Create(nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0));
    main.ShowWindow(SW_SHOW);
    app.m_pMainWnd = &main;
    AfxInstallMessageFilter();
    QTest::keyClick(main.m_hWnd, Qt::Key_Space);
    ASSERT_EQ(main.keyDowns, 1); // the filter is in place

    CAboutDlg dlg;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Right);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(main.keyDowns, 1);
    EXPECT_TRUE(main.IsWindowVisible());
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

} // namespace

#include "about_test.moc"
