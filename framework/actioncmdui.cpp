#include "actioncmdui.h"

#include <QAction>

#include "afximpl.h"

void CActionCmdUI::Enable(BOOL bOn) {
    CCmdUI::Enable(bOn);
    m_pAction->setEnabled(bOn != FALSE);
}

void CActionCmdUI::SetCheck(int nCheck) {
    CCmdUI::SetCheck(nCheck);
    m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
}

void CActionCmdUI::SetText(LPCTSTR lpszText) {
    if (m_bShowText)
        m_pAction->setText(AfxQ(lpszText));
    else
        CCmdUI::SetText(lpszText);
}
