// Drawing: a device context over QPainter, with the platform's pens, brushes, text alignment,
// background mode and clip-region calls.
//
// A fresh device context draws with a black one-pixel pen, a white brush, black text on an opaque
// white background, left/top text alignment and the window's (system) font; the clip region is
// the whole surface.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRegion>

#include "cmdtarget.h"

class QPainter;
class QPaintDevice;

// A pen, a brush or a font that a device context can select.
//
// A class of GDI object declares `static constexpr Kind kKind` (used when a null pointer is
// selected back) and fills m_pen, m_brush or m_font when it is created.
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    enum class Kind { None, Pen, Brush, Font };
    static constexpr Kind kKind = Kind::None;

    Kind GetKind() const { return m_kind; }
    // TRUE while the object holds a created pen, brush or font.
    BOOL IsCreated() const { return m_bCreated; }
    // Forgets the created value; selecting it afterwards selects nothing.
    BOOL DeleteObject();

    const QPen& QtPen() const { return m_pen; }
    const QBrush& QtBrush() const { return m_brush; }
    const QFont& QtFont() const { return m_font; }

protected:
    explicit CGdiObject(Kind kind = Kind::None) : m_kind(kind) {}

    Kind m_kind;
    BOOL m_bCreated = FALSE;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    static constexpr Kind kKind = Kind::Pen;
    CPen() : CGdiObject(Kind::Pen) {}
    CPen(int nPenStyle, int nWidth, COLORREF crColor) : CPen() { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    static constexpr Kind kKind = Kind::Brush;
    CBrush() : CGdiObject(Kind::Brush) {}
    explicit CBrush(COLORREF crColor) : CBrush() { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    // A brush that paints nothing (NULL_BRUSH).
    BOOL CreateNullBrush();
    COLORREF GetColor() const;
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    // Draws on pPainter, which stays the caller's; bPrinting marks a printer surface.
    explicit CDC(QPainter* pPainter = nullptr, BOOL bPrinting = FALSE);
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* m_hDC = nullptr;
    void Attach(QPainter* pPainter);
    BOOL IsPrinting() const { return m_bPrinting; }

    // Clipping. Each returns the kind of the resulting region (NULLREGION, SIMPLEREGION, ...).
    int SelectClipRgn(const QRegion* pRgn); // null: no clipping
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(LPCRECT lpRect) {
        return ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect) {
        return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    // The clip region in logical coordinates; the whole surface when there is no clipping.
    QRegion GetClipRegion() const;

    // Filling
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    // Outlined with the current pen, filled with the selected brush; right and bottom excluded.
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect) {
        return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }

    // Lines: LineTo draws from the current position up to, but not including, the end point.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const { return m_ptCurrent; }

    // Text
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const { return m_nTextAlign; }
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_nBkMode; }
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    CSize GetTextExtent(const CString& str) const;

    // Selection: returns the object selected before, or null when that was the context's own
    // default. Selecting null selects the default back.
    CGdiObject* SelectGdiObject(CGdiObject* pObject, CGdiObject::Kind kind);
    template <class T> T* SelectObject(T* pObject) {
        return static_cast<T*>(SelectGdiObject(pObject, T::kKind));
    }
    // NULL_BRUSH, WHITE_BRUSH, BLACK_BRUSH, BLACK_PEN, WHITE_PEN, NULL_PEN, SYSTEM_FONT,
    // DEFAULT_GUI_FONT. Returns what was selected before.
    CGdiObject* SelectStockObject(int nIndex);

    // Coordinates: logical = device - viewport origin.
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_ptViewportOrg; }
    // Logical pixels per inch (LOGPIXELSX/Y), size of the surface in pixels (HORZRES/VERTRES).
    int GetDeviceCaps(int nIndex) const;

private:
    void applyPen();
    void applyBrush();
    void applyFont();
    void applyClip();

    BOOL m_bPrinting = FALSE;
    CPoint m_ptCurrent;
    CPoint m_ptViewportOrg;
    UINT m_nTextAlign = TA_LEFT | TA_TOP;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBk = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    CGdiObject* m_pPen = nullptr;
    CGdiObject* m_pBrush = nullptr;
    CGdiObject* m_pFont = nullptr;
    QPen m_defaultPen;
    QBrush m_defaultBrush;
    QFont m_defaultFont;
    bool m_bClipping = false;
    QRegion m_clip; // device coordinates
    class StockObject;
};

// The device context of a window's paint message: valid only inside the WM_PAINT handler.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    CWnd* m_pWnd;

private:
    QPainter* m_pOwnPainter;
};
