// Modules, resource names and the mouse cursor.
//
// The program is one module whose resources are the script compiled into it (resource.h). A
// cursor handle is a QCursor that lives as long as the program, as a shared cursor does.
// SetCursor shows a cursor over the window the current WM_SETCURSOR is about (or the widget
// under the mouse), until the next WM_SETCURSOR there.
#pragma once

#include "wintypes.h"

class QCursor;
class QWidget;
class CWnd;

struct AfxModule;
typedef AfxModule* HINSTANCE;
typedef const QCursor* HCURSOR;

// A resource name that is a number.
inline LPCTSTR MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCTSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Resource types
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// System cursors (LoadCursor with a null module)
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_HAND MAKEINTRESOURCE(32649)

// The program's module.
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();
// The module holding resource lpszName of type lpszType: the program's module (the only one).
HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);

// A cursor from hInstance's resources, or a system cursor when hInstance is null; null when
// there is no such cursor.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
// Shows hCursor (null: none); returns the cursor shown before.
HCURSOR SetCursor(HCURSOR hCursor);

// The default handling of WM_SETCURSOR for a child window pWnd under the mouse: the parent is
// asked first (its OnSetCursor); when it does not set the cursor, the arrow shows. A window that
// does not take the mouse (bTransparent) passes the question to its parent as if the mouse were
// over the parent. TRUE when the parent set the cursor.
BOOL AfxDefSetCursor(CWnd* pWnd, UINT nHitTest, UINT message, BOOL bTransparent);
