// An update request answered by a QAction: a menu item or a toolbar button shows the state.
#pragma once

#include "cmdtarget.h"

class QAction;

class CActionCmdUI : public CCmdUI {
public:
    // bShowText: SetText changes the action's text (menu items); otherwise it is the base's.
    CActionCmdUI(QAction* pAction, bool bShowText) : m_pAction(pAction), m_bShowText(bShowText) {}
    void Enable(BOOL bOn) override;
    void SetCheck(int nCheck) override; // a checked toolbar button shows pressed
    void SetText(LPCTSTR lpszText) override;

private:
    QAction* m_pAction;
    bool m_bShowText;
};
