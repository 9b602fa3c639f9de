// A status bar over QStatusBar: panes given by indicator ids. Pane ID_SEPARATOR is the message
// pane (stretching); the others show their string resource while their update handler enables
// them (the key-state panes CAP, NUM, SCRL while the lock is on) and stay blank otherwise.
#pragma once

#include <vector>

#include "controlbar.h"

class QLabel;
class QStatusBar;

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    // Sets a pane's text; with bUpdate the pane is redrawn at once.
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // Pane 0.
    void SetWindowText(LPCTSTR lpszString) { SetPaneText(0, lpszString); }
    QLabel* GetPaneLabel(int nIndex) const;
    QStatusBar* GetStatusBar() const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    QWidget* CreateWidget(QWidget* pParent, DWORD dwStyle, QWidget** ppOuter) override;

private:
    struct Pane {
        UINT id = 0;
        CString text;     // what the pane shows now
        CString fullText; // an indicator's string
        QLabel* label = nullptr;
    };
    std::vector<Pane> m_panes;
    friend class CStatusCmdUI;
};
