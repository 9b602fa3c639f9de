// The open/save file dialog over QFileDialog (always Qt's own widgets, never a desktop's native
// one, so it behaves the same everywhere and a test can drive it).
#pragma once

#include <QStringList>

#include "cmdtarget.h"

class CWnd;
class QFileDialog;

class CFileDialog {
public:
    // lpszFilter in the platform's form: "Name|pattern;pattern|Name|pattern||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Shows the dialog modally: IDOK or IDCANCEL.
    virtual int DoModal();
    CString GetPathName() const { return m_strPathName; }
    CString GetFileName() const;
    CString GetFileExt() const;
    // The read-only check box (shown unless OFN_HIDEREADONLY).
    BOOL GetReadOnlyPref() const { return m_bReadOnly; }

    // The platform's filter string turned into Qt's name filters ("Name (pattern pattern)").
    static QStringList ConvertFilter(LPCTSTR lpszFilter);

    struct {
        DWORD Flags = 0;
    } m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strPathName;
    BOOL m_bReadOnly = FALSE;
    CWnd* m_pParentWnd;
};
