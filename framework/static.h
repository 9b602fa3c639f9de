// A static control: text (or a frame) in a dialog, drawn as the platform draws one.
//
// Each paint asks the parent for the colours (WM_CTLCOLORSTATIC with the paint's device
// context); the parent first offers the request back to the control (reflected WM_CTLCOLOR ->
// the control class's CtlColor). A returned brush paints the background and the text takes the
// context's font, colour and background mode; no brush means the default look. With SS_NOTIFY
// the control takes the mouse and a left click sends STN_CLICKED to the parent, which reflects
// it back too (ON_CONTROL_REFLECT(STN_CLICKED, ...)); without it the mouse goes through to the
// parent.
#pragma once

#include "font.h"
#include "wnd.h"

// Static styles (the low byte is the kind)
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L

// nCtlColor of WM_CTLCOLOR
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Window long indices
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)

// A window's style, extended style or id; 0 for a window without a CWnd.
LONG GetWindowLong(HWND hWnd, int nIndex);
// Sets it and returns the value before.
LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong);

// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): the control's own answer to its colour request.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    AFX_ON_MESSAGE_THUNK(WM_REFLECT_BASE + WM_CTLCOLOR,                                                      \
                         return reinterpret_cast<LRESULT>(                                                   \
                             p->CtlColor(reinterpret_cast<CDC*>(c.wParam), static_cast<UINT>(c.lParam)));)

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() { m_bOwnPaint = false; } // the control's widget draws the text itself
    ~CStatic() override;

    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);

    // A colour request from the parent arrives as the reflected WM_CTLCOLOR.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Default processing of the mouse over the control: the parent chooses the cursor.
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

    // The widget of a static control, made by Create or by a dialog from its template.
    static QWidget* CreateStaticWidget(QWidget* pParent);

protected:
    QWidget* CreateWidget(QWidget* pParent, DWORD dwStyle, QWidget** ppOuter) override;

    DECLARE_MESSAGE_MAP()
};
