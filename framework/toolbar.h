// A toolbar over QToolBar: buttons cut from a bitmap strip, command ids from the toolbar
// resource, tooltips and status prompts from the string table.
#pragma once

#include <vector>

#include "controlbar.h"

class QAction;
class QToolBar;

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    // Makes the bar in pParentWnd (a frame): TBSTYLE_FLAT, CBRS_GRIPPER (movable by its
    // handle), CBRS_TOOLTIPS, CBRS_FLYBY (prompt in status pane 0 while hovering), CBRS_TOP ...
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    // Buttons and separators from toolbar resource nIDResource, images from bitmap nIDResource.
    BOOL LoadToolBar(UINT nIDResource);
    // Or from a list of ids (ID_SEPARATOR for a gap) with images from a strip already loaded.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int nIndex) const;
    QAction* GetButtonAction(int nIndex) const;
    QToolBar* GetToolBar() const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    QWidget* CreateWidget(QWidget* pParent, DWORD dwStyle, QWidget** ppOuter) override;
    bool HandleEvent(QObject* pWatched, QEvent* pEvent) override;

private:
    struct Button {
        UINT id = 0;
        QAction* action = nullptr;
    };
    std::vector<Button> m_buttons;
    int m_nButtonWidth = 16, m_nButtonHeight = 15;
};
