#include "statusbar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "afximpl.h"
#include "framewnd.h"

// An update request for a status pane: enabled shows the pane's text, disabled leaves it blank.
class CStatusCmdUI : public CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar* bar) : m_pBar(bar) {}
    void Enable(BOOL bOn) override {
        CCmdUI::Enable(bOn);
        CStatusBar::Pane& p = m_pBar->m_panes[m_nIndex];
        const CString text = bOn ? p.fullText : CString();
        if (text != p.text)
            m_pBar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
    void SetText(LPCTSTR lpszText) override { m_pBar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }

private:
    CStatusBar* m_pBar;
};

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

QStatusBar* CStatusBar::GetStatusBar() const {
    return static_cast<QStatusBar*>(m_hWnd);
}

QWidget* CStatusBar::CreateWidget(QWidget* pParent, DWORD, QWidget** ppOuter) {
    *ppOuter = nullptr;
    auto* bar = new QStatusBar(pParent);
    bar->setSizeGripEnabled(true);
    return bar;
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (!frame || !frame->m_hWnd)
        return FALSE;
    m_dwBarStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT |
                              CBRS_BORDER_BOTTOM);
    if (!CWnd::Create(nullptr, nullptr, (dwStyle & WS_VISIBLE) | WS_CHILD, CRect(0, 0, 0, 0), frame, nID))
        return FALSE;
    frame->GetMainWindow()->setStatusBar(GetStatusBar());
    GetStatusBar()->setVisible((dwStyle & WS_VISIBLE) != 0);
    m_pDockSite = frame;
    frame->AddControlBar(this);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    if (!m_hWnd || nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    QStatusBar* bar = GetStatusBar();
    for (Pane& p : m_panes) {
        bar->removeWidget(p.label);
        delete p.label;
    }
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Pane p;
        p.id = lpIDArray[i];
        p.label = new QLabel(bar);
        p.label->setFrameShape(QFrame::Panel);
        p.label->setFrameShadow(QFrame::Sunken);
        p.label->setTextFormat(Qt::PlainText);
        if (p.id == ID_SEPARATOR) {
            p.label->setObjectName("AfxMessagePane");
            bar->addWidget(p.label, 1);
        } else {
            p.fullText = AfxLoadString(p.id);
            if (p.fullText.IsEmpty())
                return FALSE;
            const QFontMetrics fm(p.label->font());
            p.label->setAlignment(Qt::AlignCenter);
            p.label->setMinimumWidth(fm.horizontalAdvance(AfxQ(p.fullText)) + 2 * fm.averageCharWidth());
            bar->addPermanentWidget(p.label);
        }
        m_panes.push_back(p);
    }
    return TRUE;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].id : 0;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == nIDFind)
            return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.text = lpszNewText;
    p.label->setText(AfxQ(p.text));
    if (bUpdate && p.label->isVisible())
        p.label->repaint();
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].text : CString();
}

QLabel* CStatusBar::GetPaneLabel(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].label : nullptr;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == ID_SEPARATOR)
            continue;
        CStatusCmdUI ui(this);
        ui.m_nID = m_panes[i].id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(pTarget, FALSE);
    }
}
