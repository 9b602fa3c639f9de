#include "about_dlg.h"

#include "cursor.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {
    m_wndLink.m_link = "mailto:" SPOOLMAR_CONTACT_ADDRESS;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LINK, m_wndLink);
}

BOOL CAboutDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CStaticLink))) {
        // Looked up and loaded at each call; the handle is the module's, nothing to keep.
        HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(IDC_LINKHAND), RT_GROUP_CURSOR);
        ::SetCursor(::LoadCursor(hInst, MAKEINTRESOURCE(IDC_LINKHAND)));
        return TRUE;
    }
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}
