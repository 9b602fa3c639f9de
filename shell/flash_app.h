// The application: start-up in InitInstance, the current movie path.
#pragma once

#include "afxwin.h"

class CFlashApp : public CWinApp {
public:
    CFlashApp();
    BOOL InitInstance() override;

    // Help > About and the toolbar's question mark: the About box, modally.
    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CFlashApp theApp;

// The current movie path; "" while no movie is set.
extern CString g_strMoviePath;
