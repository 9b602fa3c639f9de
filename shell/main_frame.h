// The main frame: toolbar, status bar, the playback keys and the frame's own commands.
#pragma once

#include "afxwin.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    ~CMainFrame() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    BOOL IsKeysLocked() const { return m_bKeysLocked; }

protected:
    CMainFrame();

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    BOOL m_bKeysLocked;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnFileOpen();
    afx_msg void OnPlayToggle();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeysLock();
    afx_msg void OnUpdateKeysLock(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()
};

// The frame's status bar; null until the frame has made its bars.
extern CStatusBar* g_pStatusBar;
