// The application object, its command line and the framework's entry.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cmdtarget.h"

class CDocTemplate;
class CDocument;
class CWnd;
class QPrinter;

// What the command line asks the application to do.
class CCommandLineInfo {
public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    virtual ~CCommandLineInfo() = default;
    // One argument: bFlag when it is an option (then without its '-' or '/'); bLast for the last.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
};

// The recent-file list kept in the application's profile.
class CRecentFileList {
public:
    CRecentFileList(int nSize, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat);
    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_files.size()); }
    const CString& operator[](int nIndex) const { return m_files[static_cast<size_t>(nIndex)]; }
    // Puts the path first; an equal entry moves up, the oldest beyond the size falls off.
    void Add(LPCTSTR lpszPathName);
    void Remove(int nIndex);
    void ReadList();
    void WriteList() const;

private:
    int m_nSize;
    CString m_strSection;
    CString m_strEntryFormat;
    std::vector<CString> m_files;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // With no name the application takes it from string AFX_IDS_APP_TITLE.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL OnIdle(long lCount);

    // Process arguments, as main received them.
    int __argc = 0;
    char** __argv = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

    // Asks for three-dimensional dialogs; every Qt dialog already has them.
    BOOL Enable3dControls() { return TRUE; }
    // The profile then lives in QSettings(organisation = lpszRegistryKey, application = app name).
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    // Reads the recent-file list of at most nMaxMRU entries from the profile.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr) const;
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);

    void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<CDocTemplate*>& DocTemplates() const { return m_templates; }
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // FileNew: a new document; FileOpen: the standard open path of m_strFileName. FALSE when no
    // main window resulted.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    void CloseAllDocuments(BOOL bEndSession);

    // The printer the print commands use (a PDF file when no printer is installed).
    QPrinter* GetPrinter();

    // Standard commands
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnFilePrintSetup();
    afx_msg void OnAppExit();

    // The framework's shutdown: destroys the main window, the documents and the templates.
    void Terminate();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<CDocTemplate*> m_templates;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<QPrinter> m_pPrinter;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Enables hosting of controls (always available here).
void AfxEnableControlContainer();

// The framework's entry: makes the Qt application, runs InitApplication and InitInstance, then
// the message loop; returns the exit code. FALSE from InitInstance ends at once with code 1.
int AfxWinMain(int argc, char** argv);
// Stores the arguments in the application object (AfxWinMain does it; tests call it directly).
BOOL AfxWinInit(int argc, char** argv);
// Ends the framework's life in this process: main window, documents, templates.
void AfxWinTerm();

// Message boxes: the box shows modally with the application's title. A test may put a hook in
// its place: it receives the text and type and returns the button (IDOK, ...).
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = -1);
using AfxMessageBoxHook = std::function<int(const CString& text, UINT nType)>;
void AfxSetMessageBoxHook(AfxMessageBoxHook hook);
