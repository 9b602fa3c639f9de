#include "msgfilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "afximpl.h"
#include "framewnd.h"
#include "winapp.h"
#include "wnd.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

bool g_idlePending = false;

// The lock keys' states, as far as the key events tell them (when the window system cannot).
bool g_capsOn = false, g_numOn = false, g_scrollOn = false;

// On X11 the keyboard's LEDs are the truth: Caps, Num and Scroll Lock are LEDs 1, 2 and 3.
bool readX11Leds(bool* caps, bool* num, bool* scroll) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    xcb_get_keyboard_control_reply_t* reply =
        xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
    if (!reply)
        return false;
    *caps = (reply->led_mask & 0x1) != 0;
    *num = (reply->led_mask & 0x2) != 0;
    *scroll = (reply->led_mask & 0x4) != 0;
    free(reply);
    return true;
}

} // namespace

int AfxVirtualKeyFromQt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return 0xBD; // VK_OEM_MINUS
    case Qt::Key_Slash:
        return 0xBF; // VK_OEM_2
    case Qt::Key_Period:
        return 0xBE; // VK_OEM_PERIOD
    case Qt::Key_Comma:
        return 0xBC; // VK_OEM_COMMA
    default:
        return 0;
    }
}

void AfxTrackKeyState(const QKeyEvent* event) {
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    case Qt::Key_CapsLock:
        g_capsOn = !g_capsOn;
        break;
    case Qt::Key_NumLock:
        g_numOn = !g_numOn;
        break;
    case Qt::Key_ScrollLock:
        g_scrollOn = !g_scrollOn;
        break;
    default:
        break;
    }
}

short GetKeyState(int nVirtKey) {
    bool caps = g_capsOn, num = g_numOn, scroll = g_scrollOn;
    readX11Leds(&caps, &num, &scroll);
    bool toggled = false, down = false;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    switch (nVirtKey) {
    case VK_CAPITAL:
        toggled = caps;
        break;
    case VK_NUMLOCK:
        toggled = num;
        break;
    case VK_SCROLL:
        toggled = scroll;
        break;
    case VK_SHIFT:
        down = mods & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = mods & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = mods & Qt::AltModifier;
        break;
    default:
        break;
    }
    return static_cast<short>((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

AfxMessageFilter* AfxMessageFilter::Instance() {
    static AfxMessageFilter* filter = nullptr;
    if (!filter) {
        filter = new AfxMessageFilter;
        if (qApp) {
            filter->setParent(qApp);
            qApp->installEventFilter(filter);
        }
    }
    return filter;
}

void AfxInstallMessageFilter() {
    AfxMessageFilter::Instance();
}

bool AfxMessageFilter::preTranslateKey(QObject* watched, QEvent* event) {
    auto* ke = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || isModifierKey(ke->key()))
        return false;
    // Qt hands the event to the focused widget first and then up its parents: take it once.
    QWidget* top = widget->window();
    QWidget* first = top->focusWidget() ? top->focusWidget() : top;
    if (widget != first)
        return false;
    AfxTrackKeyState(ke);
    const int vk = AfxVirtualKeyFromQt(ke->key());
    if (!vk)
        return false;
    ++m_nKeyDowns;
    MSG msg;
    msg.hwnd = widget;
    msg.message = (ke->modifiers() & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(vk);
    msg.lParam = MAKELPARAM(1, (ke->isAutoRepeat() ? 0x4000 : 0) | (ke->nativeScanCode() & 0xFF));
    msg.time = static_cast<DWORD>(ke->timestamp());
    // Innermost window first, then out to its top-level window and no further: a menu that is
    // open or a dialog handles its own keys. A hook may destroy the windows.
    std::vector<QPointer<QWidget>> chain;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.emplace_back(w);
    CWnd* last = nullptr;
    for (const QPointer<QWidget>& w : chain) {
        if (!w)
            continue;
        CWnd* wnd = CWnd::FromHandle(w);
        if (!wnd || wnd == last)
            continue;
        last = wnd;
        if (wnd->PreTranslateMessage(&msg)) {
            ke->accept();
            m_nSwallowKey = ke->key();
            m_pSwallowTarget = watched;
            return true;
        }
    }
    return false;
}

bool AfxMessageFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        AfxScheduleIdleUpdate();
        return preTranslateKey(watched, event);
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (m_pSwallowTarget == watched && m_nSwallowKey == ke->key()) {
            m_pSwallowTarget = nullptr;
            m_nSwallowKey = 0;
            return true;
        }
        AfxScheduleIdleUpdate();
        return false;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::WindowActivate:
        AfxScheduleIdleUpdate();
        return false;
    default:
        return false;
    }
}

void AfxScheduleIdleUpdate() {
    if (g_idlePending || !qApp)
        return;
    g_idlePending = true;
    QTimer::singleShot(0, qApp, [] {
        g_idlePending = false;
        AfxIdleUpdate();
    });
}

void AfxIdleUpdate() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->OnIdle(0);
}
