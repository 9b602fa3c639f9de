#include "static.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "afximpl.h"
#include "cursor.h"
#include "dc.h"

namespace {

// The text a static shows for its window text: "&&" is one ampersand and a single "&" marks the
// mnemonic (not drawn), unless SS_NOPREFIX.
QString shownText(const QString& text, DWORD style) {
    if (style & SS_NOPREFIX)
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            out += text[i];
        } else if (text[i] != '&') {
            out += text[i];
        }
    }
    return out;
}

DWORD styleOf(const QWidget* w) {
    CWnd* wnd = CWnd::FromHandle(const_cast<QWidget*>(w));
    return wnd ? wnd->GetStyle() : static_cast<DWORD>(WS_CHILD | WS_VISIBLE);
}

class StaticWidget : public QWidget {
public:
    explicit StaticWidget(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        const DWORD style = styleOf(this);
        const DWORD kind = style & SS_TYPEMASK;
        QPainter painter(this);
        CDC dc(&painter);
        dc.SetTextColor(colorRef(QApplication::palette().color(QPalette::WindowText)));
        dc.SetBkColor(colorRef(QApplication::palette().color(QPalette::Window)));
        HBRUSH brush = nullptr;
        if (CWnd* parent = CWnd::FromChildHandle(parentWidget()))
            brush = reinterpret_cast<HBRUSH>(parent->SendMessage(
                WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(this)));
        // The background: the brush, or the system's face colour by default.
        if (brush) {
            if (brush->QtBrush().style() != Qt::NoBrush)
                painter.fillRect(rect(), brush->QtBrush());
        } else {
            painter.fillRect(rect(), QApplication::palette().brush(QPalette::Window));
        }
        if (kind == SS_BLACKFRAME || kind == SS_GRAYFRAME || kind == SS_WHITEFRAME) {
            painter.setPen(kind == SS_BLACKFRAME ? Qt::black : kind == SS_GRAYFRAME ? Qt::gray : Qt::white);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        }
        if (kind == SS_BLACKRECT || kind == SS_GRAYRECT || kind == SS_WHITERECT) {
            painter.fillRect(rect(), kind == SS_BLACKRECT  ? Qt::black
                                     : kind == SS_GRAYRECT ? Qt::gray
                                                           : Qt::white);
            return;
        }
        if (kind == SS_ICON)
            return;
        int flags = Qt::AlignTop;
        flags |= kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        if (kind != SS_LEFTNOWORDWRAP && kind != SS_SIMPLE)
            flags |= Qt::TextWordWrap;
        const QString text = shownText(windowTitle(), style);
        // The font, colour and background mode as the colour request left them in the context.
        const COLORREF fg = dc.GetTextColor();
        painter.setPen(QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg)));
        if (dc.GetBkMode() == OPAQUE) {
            const COLORREF bk = dc.GetBkColor();
            painter.fillRect(painter.boundingRect(rect(), flags, text).intersected(rect()),
                             QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)));
        }
        painter.drawText(rect(), flags, text);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !(styleOf(this) & SS_NOTIFY)) {
            e->ignore(); // through to the parent, as over a control that does not take the mouse
            return;
        }
        CWnd* self = CWnd::FromHandle(this);
        CWnd* parent = CWnd::FromChildHandle(parentWidget());
        if (self && parent)
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(self->GetDlgCtrlID(), STN_CLICKED),
                                reinterpret_cast<LPARAM>(this));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!(styleOf(this) & SS_NOTIFY))
            e->ignore();
    }

    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::FontChange)
            update();
        QWidget::changeEvent(e);
    }

private:
    static COLORREF colorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
};

} // namespace

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BEGIN_MESSAGE_MAP(CStatic, CWnd)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CStatic::~CStatic() = default;

QWidget* CStatic::CreateStaticWidget(QWidget* pParent) {
    return new StaticWidget(pParent);
}

QWidget* CStatic::CreateWidget(QWidget* pParent, DWORD, QWidget** ppOuter) {
    *ppOuter = nullptr;
    return CreateStaticWidget(pParent);
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("STATIC", lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_CTLCOLORSTATIC)
        return OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, wParam, CTLCOLOR_STATIC, pResult);
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CStatic::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    return AfxDefSetCursor(pWnd, nHitTest, message, (GetStyle() & SS_NOTIFY) ? FALSE : TRUE);
}

LONG GetWindowLong(HWND hWnd, int nIndex) {
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (!wnd)
        return 0;
    switch (nIndex) {
    case GWL_STYLE:
        return static_cast<LONG>(wnd->GetStyle());
    case GWL_EXSTYLE:
        return static_cast<LONG>(wnd->GetExStyle());
    case GWL_ID:
        return wnd->GetDlgCtrlID();
    default:
        return 0;
    }
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong) {
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (!wnd)
        return 0;
    const LONG old = GetWindowLong(hWnd, nIndex);
    switch (nIndex) {
    case GWL_STYLE:
        wnd->ModifyStyle(~static_cast<DWORD>(0), static_cast<DWORD>(dwNewLong));
        break;
    case GWL_ID:
        wnd->SetDlgCtrlID(static_cast<int>(dwNewLong));
        break;
    default:
        return 0;
    }
    return old;
}
