// Pieces the framework's sources share and the program never sees.
#pragma once

#include <QObject>
#include <QString>

#include "cstring.h"

class CWnd;
class QKeyEvent;

inline QString AfxQ(const CString& s) {
    return QString::fromUtf8(s.GetString(), s.GetLength());
}
inline QString AfxQ(const char* s) {
    return QString::fromUtf8(s ? s : "");
}
inline CString AfxC(const QString& s) {
    return CString(s.toUtf8().toStdString());
}

// The event hook of one window: Qt's events for the widget go to CWnd::HandleEvent.
class AfxWndHook : public QObject {
public:
    explicit AfxWndHook(CWnd* pWnd) : m_pWnd(pWnd) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    CWnd* m_pWnd;
};

// The platform's virtual-key code of a Qt key; 0 for a key without one.
int AfxVirtualKeyFromQt(int qtKey);
// Keeps the lock keys' states from a key event seen by the application.
void AfxTrackKeyState(const QKeyEvent* event);
// Installs the application-wide filter: key pre-translation and the idle pass.
void AfxInstallMessageFilter();
// A string resource's text, "" when absent.
CString AfxLoadString(UINT nID);
