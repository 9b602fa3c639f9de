// The About box: program name, version, copyright and an e-mail link to the author.
#pragma once

#include "dialog.h"
#include "res/resource.h"
#include "static_link.h"

// The contact address the link shows and opens.
#define SPOOLMAR_CONTACT_ADDRESS "sp@example.org"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };
    CStaticLink m_wndLink;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

    DECLARE_MESSAGE_MAP()
};
