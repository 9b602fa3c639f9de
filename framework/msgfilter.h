// The application-wide message filter.
//
// Key pre-translation: every key-down for a frame or any window inside it (a hosted control
// included) reaches the windows' PreTranslateMessage, innermost first (a popup menu or a dialog
// is a window of its own and keeps its keys), before Qt matches it
// against the accelerators and before the focused widget sees it. Qt offers each key-down first
// as a ShortcutOverride event to the focused widget (the window when nothing has focus); the
// filter takes it there, once, as a MSG {WM_KEYDOWN, VK_ code} (WM_SYSKEYDOWN while Alt is held;
// each autorepeat is one more). A hook returning TRUE consumes the key: no accelerator, and the
// KeyPress that follows is swallowed too.
//
// The idle pass: input events, timer ticks and commands schedule one run of the update
// handlers (toolbar buttons, status panes) on a zero timer, once the events at hand are done.
#pragma once

#include <QObject>

class AfxMessageFilter : public QObject {
public:
    static AfxMessageFilter* Instance();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Number of key-downs offered to PreTranslateMessage so far.
    long KeyDownCount() const { return m_nKeyDowns; }

private:
    AfxMessageFilter() = default;
    bool preTranslateKey(QObject* watched, QEvent* event);
    long m_nKeyDowns = 0;
    int m_nSwallowKey = 0;
    QObject* m_pSwallowTarget = nullptr;
};
