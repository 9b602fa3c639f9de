#include "filedialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include "afximpl.h"
#include "wnd.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFileName(lpszFileName),
      m_strFilter(lpszFilter), m_pParentWnd(pParentWnd) {
    m_ofn.Flags = dwFlags;
}

CFileDialog::~CFileDialog() = default;

QStringList CFileDialog::ConvertFilter(LPCTSTR lpszFilter) {
    QStringList out;
    const QStringList parts = AfxQ(lpszFilter).split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i];
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        if (name.isEmpty() && patterns.isEmpty())
            break;
        // Qt reads the patterns from the last parentheses; a name that already ends with them
        // stays as it is.
        if (name.endsWith("(" + patterns + ")"))
            out << name;
        else
            out << name + " (" + patterns + ")";
    }
    return out;
}

int CFileDialog::DoModal() {
    QFileDialog dlg(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile);
    if (!m_bOpenFileDialog && !(m_ofn.Flags & OFN_OVERWRITEPROMPT))
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!m_strDefExt.IsEmpty())
        dlg.setDefaultSuffix(AfxQ(m_strDefExt));
    const QStringList filters = ConvertFilter(m_strFilter);
    if (!filters.isEmpty())
        dlg.setNameFilters(filters);
    if (!m_strFileName.IsEmpty()) {
        // Start in the initial file's folder with its name in the name field.
        const QFileInfo fi(AfxQ(m_strFileName));
        dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
    // Qt's dialog has no read-only check box; one is added under its fields unless hidden.
    QCheckBox* readOnly = nullptr;
    if (m_bOpenFileDialog && !(m_ofn.Flags & OFN_HIDEREADONLY)) {
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
            readOnly = new QCheckBox(QObject::tr("Open as &read-only"), &dlg);
            readOnly->setObjectName("AfxReadOnlyCheck");
            readOnly->setChecked((m_ofn.Flags & OFN_READONLY) != 0);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dlg.exec() != QDialog::Accepted)
        return IDCANCEL;
    // The name field is what Open applies to (Qt would let a selection left in the list win
    // over a name typed since); without a usable name there, the dialog's selection.
    QString path;
    if (auto* edit = dlg.findChild<QLineEdit*>("fileNameEdit")) {
        const QString typed = edit->text().trimmed();
        if (!typed.isEmpty()) {
            const QFileInfo fi(QDir::isAbsolutePath(typed) ? typed : dlg.directory().filePath(typed));
            if (fi.isFile() || !m_bOpenFileDialog)
                path = fi.absoluteFilePath();
        }
    }
    if (path.isEmpty()) {
        const QStringList chosen = dlg.selectedFiles();
        if (chosen.isEmpty())
            return IDCANCEL;
        path = chosen.front();
    }
    m_strPathName = AfxC(QDir::toNativeSeparators(path));
    m_bReadOnly = readOnly && readOnly->isChecked();
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    return AfxC(QFileInfo(AfxQ(m_strPathName)).fileName());
}

CString CFileDialog::GetFileExt() const {
    return AfxC(QFileInfo(AfxQ(m_strPathName)).suffix());
}
