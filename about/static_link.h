// A static text control turned into a clickable link: underlined, blue until a successful open,
// purple after; a click asks the shell to open the target (the text itself when no target is
// set). Colours and clicks come back to the control from its parent, so the parent only binds it.
#pragma once

#include "cstring.h"
#include "font.h"
#include "static.h"

class CStaticLink : public CStatic {
    DECLARE_DYNAMIC(CStaticLink)
public:
    CStaticLink();
    ~CStaticLink() override;

    COLORREF m_colorUnvisited; // RGB(0, 0, 255)
    COLORREF m_colorVisited;   // RGB(128, 0, 128)
    BOOL m_bVisited;
    CString m_link; // the target; empty: the window text, taken at the first click
    CFont m_font;   // an underlined copy of the control's font, made at the first paint

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg void OnClicked();

    DECLARE_MESSAGE_MAP()
};
