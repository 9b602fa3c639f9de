#include "static_link.h"

#include "shellexec.h"

IMPLEMENT_DYNAMIC(CStaticLink, CStatic)

BEGIN_MESSAGE_MAP(CStaticLink, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CStaticLink::CStaticLink() {
    m_colorUnvisited = RGB(0, 0, 255);
    m_colorVisited = RGB(128, 0, 128);
    m_bVisited = FALSE;
}

CStaticLink::~CStaticLink() = default;

HBRUSH CStaticLink::CtlColor(CDC* pDC, UINT /*nCtlColor*/) {
    // A static reports clicks only with SS_NOTIFY.
    const DWORD dwStyle = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    if (!(dwStyle & SS_NOTIFY))
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(dwStyle | SS_NOTIFY));

    // Only plain text (left, centred or right) is drawn as a link.
    if ((dwStyle & 0xFF) > SS_RIGHT)
        return nullptr;

    if (!static_cast<HFONT>(m_font)) {
        HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        // Without a font of its own the control takes the default GUI font.
        CFont* pFont =
            hFont ? CFont::FromHandle(hFont) : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
        LOGFONT lf;
        pFont->GetObject(sizeof(lf), &lf);
        lf.lfUnderline = TRUE;
        m_font.CreateFontIndirect(&lf);
    }
    pDC->SelectObject(&m_font);
    pDC->SetTextColor(m_bVisited ? m_colorVisited : m_colorUnvisited);
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void CStaticLink::OnClicked() {
    if (m_link.IsEmpty())
        GetWindowText(m_link);
    HINSTANCE h = ShellExecute(nullptr, "open", m_link, nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<UINT_PTR>(h) > 32) {
        m_bVisited = TRUE;
        Invalidate(); // repaint in the visited colour
    } else {
        MessageBeep(0); // the default sound
    }
}
