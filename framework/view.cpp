#include "view.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>

#include "afximpl.h"
#include "dc.h"
#include "doctemplate.h"
#include "document.h"
#include "framewnd.h"
#include "winapp.h"

namespace {

// A scroll view's widget: the viewport is the view's window; the area around it holds the bars.
class AfxScrollArea : public QAbstractScrollArea {
public:
    explicit AfxScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setAutoFillBackground(false);
        // Qt makes the area the viewport's focus proxy: the area takes the keyboard focus.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void scrollContentsBy(int, int) override { viewport()->update(); }
};

} // namespace

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    return CWnd::PreCreateWindow(cs);
}

BOOL CView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                   CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
    auto* context = static_cast<CCreateContext*>(lpcs ? lpcs->lpCreateParams : nullptr);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    if (CFrameWnd* frame = GetParentFrame())
        if (frame->GetActiveView() == this)
            frame->SetActiveView(nullptr, FALSE);
    Default();
}

void CView::PostNcDestroy() {
    delete this;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate(TRUE);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

// Printing ---------------------------------------------------------------------------------------

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    QPrinter* printer = app->GetPrinter();
    if (pInfo->m_bDirect)
        return TRUE;
    QPrintDialog dlg(printer, m_hWnd ? m_hWnd->window() : nullptr);
    dlg.setMinMax(static_cast<int>(pInfo->GetMinPage()), static_cast<int>(pInfo->GetMaxPage()));
    return dlg.exec() == QDialog::Accepted ? TRUE : FALSE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*) {
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info))
        return;
    CWinApp* app = AfxGetApp();
    QPrinter* printer = app->GetPrinter();
    QPainter painter;
    if (!painter.begin(printer))
        return;
    CDC dc(&painter, TRUE);
    auto alive = m_pAlive;
    OnBeginPrinting(&dc, &info);
    for (info.m_nCurPage = info.GetMinPage();
         info.m_nCurPage <= info.GetMaxPage() && info.m_bContinuePrinting; ++info.m_nCurPage) {
        if (info.m_nCurPage > info.GetMinPage())
            printer->newPage();
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        const double scale = printer->resolution() / 96.0;
        info.m_rectDraw =
            CRect(0, 0, static_cast<int>(page.width() / scale), static_cast<int>(page.height() / scale));
        OnPrepareDC(&dc, &info);
        OnPrint(&dc, &info);
        if (!*alive)
            break;
    }
    if (*alive)
        OnEndPrinting(&dc, &info);
    painter.end();
}

void CView::OnFilePrintPreview() {
    // No preview window: the print dialog's own page settings stand in for it.
    OnFilePrint();
}

// Scroll view ------------------------------------------------------------------------------------

const SIZE CScrollView::sizeDefault = {0, 0};

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

QWidget* CScrollView::CreateWidget(QWidget* pParent, DWORD, QWidget** ppOuter) {
    auto* area = new AfxScrollArea(pParent);
    *ppOuter = area;
    QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, area,
                     [this] { Invalidate(TRUE); });
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area,
                     [this] { Invalidate(TRUE); });
    return area->viewport();
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
    m_nMapMode = nMapMode;
    m_totalLog = CSize(sizeTotal.cx, sizeTotal.cy);
    // The platform's defaults: a tenth of the extent a page... a tenth of the page a line.
    m_pageDev = sizePage.cx || sizePage.cy ? CSize(sizePage.cx, sizePage.cy)
                                           : CSize(sizeTotal.cx / 10, sizeTotal.cy / 10);
    m_lineDev = sizeLine.cx || sizeLine.cy ? CSize(sizeLine.cx, sizeLine.cy)
                                           : CSize(m_pageDev.cx / 10, m_pageDev.cy / 10);
    UpdateBars();
    Invalidate(TRUE);
}

void CScrollView::UpdateBars() {
    auto* area = dynamic_cast<QAbstractScrollArea*>(GetOuterWidget());
    if (!area || !m_hWnd)
        return;
    // The bars' presence changes the viewport: Qt settles that with the policies below.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QSize client = m_hWnd->size();
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    h->setRange(0, std::max(0, static_cast<int>(m_totalLog.cx) - client.width()));
    v->setRange(0, std::max(0, static_cast<int>(m_totalLog.cy) - client.height()));
    h->setPageStep(std::max(1, std::min(static_cast<int>(m_pageDev.cx), client.width())));
    v->setPageStep(std::max(1, std::min(static_cast<int>(m_pageDev.cy), client.height())));
    h->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cx)));
    v->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cy)));
}

CPoint CScrollView::GetScrollPosition() const {
    auto* area = dynamic_cast<QAbstractScrollArea*>(GetOuterWidget());
    if (!area)
        return CPoint();
    return CPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}

void CScrollView::ScrollToPosition(POINT pt) {
    auto* area = dynamic_cast<QAbstractScrollArea*>(GetOuterWidget());
    if (!area)
        return;
    area->horizontalScrollBar()->setValue(pt.x);
    area->verticalScrollBar()->setValue(pt.y);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // On screen the drawing moves under the bars; a printout starts at the drawing's origin.
    if (!pDC->IsPrinting()) {
        const CPoint pos = GetScrollPosition();
        pDC->SetViewportOrg(-pos.x, -pos.y);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::OnSize(UINT, int, int) {
    UpdateBars();
}
