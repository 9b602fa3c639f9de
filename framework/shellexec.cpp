#include "shellexec.h"

#include <cstring>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

AfxMessageBeepHook& beepHook() {
    static AfxMessageBeepHook hook;
    return hook;
}

HINSTANCE result(uintptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

HINSTANCE ShellExecute(HWND, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       int) {
    // Only "open" (also the default verb) is known.
    if (lpOperation && std::strcmp(lpOperation, "open") != 0)
        return result(SE_ERR_NOASSOC);
    if (!lpFile || !*lpFile)
        return result(ERROR_FILE_NOT_FOUND);
    if (lpParameters && *lpParameters)
        return result(SE_ERR_NOASSOC); // running programs with arguments is not offered
    const QString target = QString::fromUtf8(lpFile);
    QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().size() < 2) {
        // A file: relative to lpDirectory when given.
        QString path = target;
        if (lpDirectory && *lpDirectory && QDir::isRelativePath(path))
            path = QDir(QString::fromUtf8(lpDirectory)).filePath(path);
        if (!QFileInfo::exists(path))
            return result(ERROR_FILE_NOT_FOUND);
        url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    return QDesktopServices::openUrl(url) ? result(42) : result(SE_ERR_NOASSOC);
}

void AfxSetMessageBeepHook(AfxMessageBeepHook hook) {
    beepHook() = std::move(hook);
}

void MessageBeep(UINT uType) {
    if (beepHook())
        beepHook()(uType);
    else
        QApplication::beep();
}
