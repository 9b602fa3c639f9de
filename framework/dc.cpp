#include "dc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "afximpl.h"
#include "wnd.h"

namespace {

QColor qcolor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QRect qrect(int x1, int y1, int x2, int y2) {
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                 QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

int regionKind(const QRegion& r) {
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

BOOL CGdiObject::DeleteObject() {
    const BOOL was = m_bCreated;
    m_bCreated = FALSE;
    m_pen = QPen();
    m_brush = QBrush();
    m_font = QFont();
    return was;
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    if (nPenStyle == PS_NULL)
        m_pen = QPen(Qt::NoPen);
    else {
        m_pen = QPen(qcolor(crColor));
        m_pen.setWidth(std::max(1, nWidth));
        m_pen.setCapStyle(Qt::FlatCap);
        m_pen.setJoinStyle(Qt::MiterJoin);
    }
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    m_brush = QBrush(qcolor(crColor));
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CBrush::CreateNullBrush() {
    m_brush = QBrush(Qt::NoBrush);
    m_bCreated = TRUE;
    return TRUE;
}

COLORREF CBrush::GetColor() const {
    const QColor c = m_brush.color();
    return RGB(c.red(), c.green(), c.blue());
}

// A stock object: a pen, brush or font the context offers without the caller creating one.
class CDC::StockObject : public CGdiObject {
public:
    StockObject(Kind kind, QPen pen, QBrush brush, QFont font) : CGdiObject(kind) {
        m_pen = pen;
        m_brush = brush;
        m_font = font;
        m_bCreated = TRUE;
    }
};

CDC::CDC(QPainter* pPainter, BOOL bPrinting) : m_bPrinting(bPrinting) {
    m_defaultPen = QPen(Qt::black);
    m_defaultPen.setWidth(1);
    m_defaultPen.setCapStyle(Qt::FlatCap);
    m_defaultBrush = QBrush(Qt::white);
    m_defaultFont = QApplication::font();
    Attach(pPainter);
}

CDC::~CDC() = default;

void CDC::Attach(QPainter* pPainter) {
    m_hDC = pPainter;
    if (!m_hDC)
        return;
    if (auto* w = dynamic_cast<QWidget*>(m_hDC->device()))
        m_defaultFont = w->font();
    if (m_bPrinting) {
        // One logical unit is one pixel of a 96-dpi screen, so a printout looks like the window.
        const double scale = m_hDC->device()->logicalDpiX() / 96.0;
        m_hDC->scale(scale, scale);
    }
    m_hDC->setRenderHint(QPainter::Antialiasing, false);
    m_hDC->setRenderHint(QPainter::TextAntialiasing, true);
    applyPen();
    applyBrush();
    applyFont();
    m_bClipping = false;
    m_hDC->setClipping(false);
}

void CDC::applyPen() {
    if (m_hDC)
        m_hDC->setPen(m_pPen && m_pPen->IsCreated() ? m_pPen->QtPen() : m_defaultPen);
}

void CDC::applyBrush() {
    if (m_hDC)
        m_hDC->setBrush(m_pBrush && m_pBrush->IsCreated() ? m_pBrush->QtBrush() : m_defaultBrush);
}

void CDC::applyFont() {
    if (!m_hDC)
        return;
    QFont font = m_pFont && m_pFont->IsCreated() ? m_pFont->QtFont() : m_defaultFont;
    if (m_bPrinting && font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0))));
    m_hDC->setFont(font);
}

// Clipping -------------------------------------------------------------------------------------

QRegion CDC::GetClipRegion() const {
    QRegion r;
    if (m_bClipping)
        r = m_clip;
    else if (m_hDC && m_hDC->device()) {
        const double scale = m_bPrinting ? m_hDC->device()->logicalDpiX() / 96.0 : 1.0;
        r = QRegion(0, 0, static_cast<int>(m_hDC->device()->width() / scale),
                    static_cast<int>(m_hDC->device()->height() / scale));
    }
    return r.translated(-m_ptViewportOrg.x, -m_ptViewportOrg.y);
}

void CDC::applyClip() {
    if (!m_hDC)
        return;
    if (!m_bClipping) {
        m_hDC->setClipping(false);
        return;
    }
    // The painter's clip is in logical coordinates (its translation is the viewport origin).
    m_hDC->setClipRegion(m_clip.translated(-m_ptViewportOrg.x, -m_ptViewportOrg.y));
}

int CDC::SelectClipRgn(const QRegion* pRgn) {
    if (!pRgn) {
        m_bClipping = false;
        applyClip();
        return GetClipRegion().isEmpty() ? NULLREGION : SIMPLEREGION;
    }
    m_bClipping = true;
    m_clip = *pRgn;
    applyClip();
    return regionKind(m_clip);
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    if (!m_hDC)
        return ERROR;
    const QRegion current = GetClipRegion().translated(m_ptViewportOrg.x, m_ptViewportOrg.y);
    m_clip =
        current.subtracted(QRegion(qrect(x1, y1, x2, y2).translated(m_ptViewportOrg.x, m_ptViewportOrg.y)));
    m_bClipping = true;
    applyClip();
    return regionKind(m_clip);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    if (!m_hDC)
        return ERROR;
    const QRegion current = GetClipRegion().translated(m_ptViewportOrg.x, m_ptViewportOrg.y);
    m_clip =
        current.intersected(QRegion(qrect(x1, y1, x2, y2).translated(m_ptViewportOrg.x, m_ptViewportOrg.y)));
    m_bClipping = true;
    applyClip();
    return regionKind(m_clip);
}

// Filling and lines ------------------------------------------------------------------------------

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    if (!m_hDC || cx <= 0 || cy <= 0)
        return;
    m_hDC->fillRect(QRect(x, y, cx, cy), qcolor(clr));
    // The platform's call sets the background colour as it fills.
    m_crBk = clr;
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    if (!m_hDC || !pBrush)
        return;
    const QRect r = qrect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    if (r.isValid())
        m_hDC->fillRect(r, pBrush->QtBrush());
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    if (!m_hDC)
        return FALSE;
    const QRect r = qrect(x1, y1, x2, y2);
    if (!r.isValid())
        return TRUE;
    const QPen pen = m_hDC->pen();
    const int w = pen.style() == Qt::NoPen ? 0 : std::max(1, pen.width());
    // Inside the pen: the brush.
    const QRect inner = r.adjusted(w, w, -w, -w);
    if (inner.isValid() && m_hDC->brush().style() != Qt::NoBrush)
        m_hDC->fillRect(inner, m_hDC->brush());
    if (w > 0) {
        const QBrush edge(pen.color());
        m_hDC->fillRect(QRect(r.left(), r.top(), r.width(), std::min(w, r.height())), edge);
        m_hDC->fillRect(
            QRect(r.left(), std::max(r.top(), r.bottom() - w + 1), r.width(), std::min(w, r.height())), edge);
        m_hDC->fillRect(QRect(r.left(), r.top(), std::min(w, r.width()), r.height()), edge);
        m_hDC->fillRect(
            QRect(std::max(r.left(), r.right() - w + 1), r.top(), std::min(w, r.width()), r.height()), edge);
    }
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y) {
    const CPoint old = m_ptCurrent;
    m_ptCurrent = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    if (!m_hDC)
        return FALSE;
    const CPoint from = m_ptCurrent;
    m_ptCurrent = CPoint(x, y);
    const int dx = x - from.x, dy = y - from.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0 || m_hDC->pen().style() == Qt::NoPen)
        return TRUE;
    // The last pixel of the line is not drawn: stop one step short along the longer axis.
    const QPen pen = m_hDC->pen();
    const QBrush ink(pen.color());
    const int w = std::max(1, pen.width());
    for (int i = 0; i < steps; ++i) {
        const int px = from.x + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps));
        const int py = from.y + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps));
        m_hDC->fillRect(QRect(px - (w - 1) / 2, py - (w - 1) / 2, w, w), ink);
    }
    return TRUE;
}

// Text -------------------------------------------------------------------------------------------

UINT CDC::SetTextAlign(UINT nFlags) {
    const UINT old = m_nTextAlign;
    m_nTextAlign = nFlags;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
    const COLORREF old = m_crText;
    m_crText = crColor;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor) {
    const COLORREF old = m_crBk;
    m_crBk = crColor;
    return old;
}

int CDC::SetBkMode(int nBkMode) {
    const int old = m_nBkMode;
    if (nBkMode == TRANSPARENT || nBkMode == OPAQUE)
        m_nBkMode = nBkMode;
    return old;
}

CSize CDC::GetTextExtent(const CString& str) const {
    const QFont font = m_hDC ? m_hDC->font() : m_defaultFont;
    const QFontMetrics fm(font, m_hDC ? m_hDC->device() : nullptr);
    return CSize(fm.horizontalAdvance(AfxQ(str)), fm.height());
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    if (!m_hDC || !lpszString || nCount <= 0)
        return m_hDC != nullptr;
    const QString text = QString::fromUtf8(lpszString, nCount);
    const QFontMetrics fm(m_hDC->font(), m_hDC->device());
    const int width = fm.horizontalAdvance(text);
    int left = x;
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (m_nTextAlign & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE)
        top = y - fm.ascent();
    else if (m_nTextAlign & TA_BOTTOM)
        top = y - fm.height();
    if (m_nBkMode == OPAQUE)
        m_hDC->fillRect(QRect(left, top, width, fm.height()), qcolor(m_crBk));
    const QPen keep = m_hDC->pen();
    m_hDC->setPen(qcolor(m_crText));
    m_hDC->drawText(QPoint(left, top + fm.ascent()), text);
    m_hDC->setPen(keep);
    return TRUE;
}

// Selection --------------------------------------------------------------------------------------

CGdiObject* CDC::SelectGdiObject(CGdiObject* pObject, CGdiObject::Kind kind) {
    if (pObject)
        kind = pObject->GetKind();
    CGdiObject** slot = nullptr;
    switch (kind) {
    case CGdiObject::Kind::Pen:
        slot = &m_pPen;
        break;
    case CGdiObject::Kind::Brush:
        slot = &m_pBrush;
        break;
    case CGdiObject::Kind::Font:
        slot = &m_pFont;
        break;
    default:
        return nullptr;
    }
    CGdiObject* old = *slot;
    *slot = pObject;
    applyPen();
    applyBrush();
    applyFont();
    return old;
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    static StockObject whiteBrush(CGdiObject::Kind::Brush, QPen(), QBrush(Qt::white), QFont());
    static StockObject blackBrush(CGdiObject::Kind::Brush, QPen(), QBrush(Qt::black), QFont());
    static StockObject nullBrush(CGdiObject::Kind::Brush, QPen(), QBrush(Qt::NoBrush), QFont());
    static StockObject blackPen(CGdiObject::Kind::Pen, QPen(Qt::black), QBrush(), QFont());
    static StockObject whitePen(CGdiObject::Kind::Pen, QPen(Qt::white), QBrush(), QFont());
    static StockObject nullPen(CGdiObject::Kind::Pen, QPen(Qt::NoPen), QBrush(), QFont());
    switch (nIndex) {
    case WHITE_BRUSH:
        return SelectGdiObject(&whiteBrush, CGdiObject::Kind::Brush);
    case BLACK_BRUSH:
        return SelectGdiObject(&blackBrush, CGdiObject::Kind::Brush);
    case NULL_BRUSH:
        return SelectGdiObject(&nullBrush, CGdiObject::Kind::Brush);
    case BLACK_PEN:
        return SelectGdiObject(&blackPen, CGdiObject::Kind::Pen);
    case WHITE_PEN:
        return SelectGdiObject(&whitePen, CGdiObject::Kind::Pen);
    case NULL_PEN:
        return SelectGdiObject(&nullPen, CGdiObject::Kind::Pen);
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        return SelectGdiObject(nullptr, CGdiObject::Kind::Font);
    default:
        return nullptr;
    }
}

// Coordinates ------------------------------------------------------------------------------------

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint old = m_ptViewportOrg;
    m_ptViewportOrg = CPoint(x, y);
    if (m_hDC) {
        m_hDC->resetTransform();
        if (m_bPrinting) {
            const double s = m_hDC->device()->logicalDpiX() / 96.0;
            m_hDC->scale(s, s);
        }
        m_hDC->translate(x, y);
        applyClip();
    }
    return old;
}

int CDC::GetDeviceCaps(int nIndex) const {
    QPaintDevice* d = m_hDC ? m_hDC->device() : nullptr;
    if (!d)
        return 0;
    switch (nIndex) {
    case LOGPIXELSX:
        return m_bPrinting ? 96 : d->logicalDpiX();
    case LOGPIXELSY:
        return m_bPrinting ? 96 : d->logicalDpiY();
    case HORZRES:
        return d->width();
    case VERTRES:
        return d->height();
    default:
        return 0;
    }
}

// Paint context ----------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd), m_pOwnPainter(nullptr) {
    if (pWnd && pWnd->m_hWnd && pWnd->m_bInPaint) {
        m_pOwnPainter = new QPainter(pWnd->m_hWnd);
        Attach(m_pOwnPainter);
    }
}

CPaintDC::~CPaintDC() {
    if (m_pOwnPainter) {
        m_pOwnPainter->end();
        delete m_pOwnPainter;
    }
}
