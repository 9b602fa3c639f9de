#include "font.h"

#include <cmath>
#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

IMPLEMENT_DYNAMIC(CFont, CGdiObject)

namespace {

int screenDpiY() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

} // namespace

QFont CFont::QtFontFromLogFont(const LOGFONT& lf) {
    QFont font = QApplication::font();
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    if (face[0])
        font.setFamily(QString::fromUtf8(face));
    if (lf.lfHeight < 0) {
        font.setPixelSize(static_cast<int>(-lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        // A cell height: take the character height as the cell less its internal leading.
        QFont probe = font;
        probe.setPixelSize(static_cast<int>(lf.lfHeight));
        QFontMetrics fm(probe);
        int leading = std::max(0, fm.height() - static_cast<int>(lf.lfHeight));
        font.setPixelSize(std::max(1, static_cast<int>(lf.lfHeight) - leading));
    }
    if (lf.lfWeight != FW_DONTCARE)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

LOGFONT CFont::LogFontFromQtFont(const QFont& font) {
    LOGFONT lf;
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * screenDpiY() / 72.0));
    lf.lfHeight = -pixels;
    lf.lfWeight = static_cast<LONG>(font.weight());
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    QByteArray face = font.family().toUtf8().left(LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
    return lf;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    if (!lpLogFont || m_bCreated)
        return FALSE;
    m_font = QtFontFromLogFont(*lpLogFont);
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName) {
    LOGFONT lf;
    lf.lfHeight = -static_cast<LONG>(std::lround(nPointSize / 10.0 * screenDpiY() / 72.0));
    lf.lfWeight = FW_NORMAL;
    if (lpszFaceName)
        std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::Attach(HFONT hFont) {
    if (!hFont || m_bCreated)
        return FALSE;
    m_font = *hFont;
    m_bCreated = TRUE;
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* pLogFont) const {
    if (!m_bCreated || !pLogFont)
        return 0;
    *pLogFont = LogFontFromQtFont(m_font);
    return static_cast<int>(sizeof(LOGFONT));
}

int CFont::GetObject(int nCount, void* lpObject) const {
    if (nCount < static_cast<int>(sizeof(LOGFONT)))
        return 0;
    return GetLogFont(static_cast<LOGFONT*>(lpObject));
}

CFont* CFont::FromHandle(HFONT hFont) {
    if (!hFont)
        return nullptr;
    static CFont temporary;
    temporary.DeleteObject();
    temporary.Attach(hFont);
    return &temporary;
}

HGDIOBJ GetStockObject(int nIndex) {
    static CBrush white(RGB(255, 255, 255));
    static CBrush black(RGB(0, 0, 0));
    static CBrush hollow = [] {
        CBrush b;
        b.CreateNullBrush();
        return b;
    }();
    static CFont gui = [] {
        CFont f;
        const QFont font = QApplication::font();
        f.Attach(&font);
        return f;
    }();
    switch (nIndex) {
    case WHITE_BRUSH:
        return &white;
    case BLACK_BRUSH:
        return &black;
    case NULL_BRUSH:
        return &hollow;
    case DEFAULT_GUI_FONT:
        return &gui;
    default:
        return nullptr;
    }
}
