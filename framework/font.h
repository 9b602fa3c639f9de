// Fonts described as the platform describes them (LOGFONT), and the stock drawing objects.
//
// A font handle (HFONT) is the QFont a window draws with, as WM_GETFONT returns it; CFont holds
// one created from a LOGFONT, or a copy of one taken from a handle.
#pragma once

#include "dc.h"

#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

struct LOGFONT {
    LONG lfHeight = 0; // < 0: character height in pixels; > 0: cell height; 0: default size
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_DONTCARE;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {}; // UTF-8, NUL-terminated
};
typedef LOGFONT* LPLOGFONT;

typedef const QFont* HFONT;
typedef CGdiObject* HGDIOBJ;
typedef CBrush* HBRUSH;

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static constexpr Kind kKind = Kind::Font;
    CFont() : CGdiObject(Kind::Font) {}

    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    // nPointSize in tenths of a point.
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName);
    // Takes a copy of the font behind hFont; FALSE for a null handle.
    BOOL Attach(HFONT hFont);
    // The LOGFONT of the created font; 0 when there is none.
    int GetLogFont(LOGFONT* pLogFont) const;
    int GetObject(int nCount, void* lpObject) const;

    // The handle of the created font, null when there is none.
    operator HFONT() const { return m_bCreated ? &m_font : nullptr; }
    HFONT GetSafeHandle() const { return *this; }
    // A temporary font object for a handle, valid until the next call (as the platform's
    // temporary objects are, until the next idle time).
    static CFont* FromHandle(HFONT hFont);

    // Between LOGFONT and QFont; pixel heights at the screen's logical resolution.
    static QFont QtFontFromLogFont(const LOGFONT& lf);
    static LOGFONT LogFontFromQtFont(const QFont& font);
};

// WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH (paints nothing), DEFAULT_GUI_FONT; null for others.
HGDIOBJ GetStockObject(int nIndex);
