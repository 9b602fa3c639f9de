// Documents and the archive they are read through.
#pragma once

#include <list>

#include "cmdtarget.h"

class CView;
class CDocTemplate;
class CFrameWnd;

// The archive a document is serialized with. This framework's archives carry no file: loading
// reads nothing and storing writes nothing, so no document can change the file it was opened from.
class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    explicit CArchive(Mode mode) : m_nMode(mode) {}
    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }

private:
    Mode m_nMode;
};

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    // Sets the title; every frame showing the document rewrites its caption.
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path; the title becomes the file's name and, with bAddToMRU, the path enters the
    // application's recent-file list.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::list<CView*>& Views() const { return m_viewList; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    // Rewrites the captions of the frames showing this document.
    void UpdateFrameCounts();

    virtual BOOL OnNewDocument();
    // The standard open path: the file is opened for reading, Serialize runs on an archive that
    // reads nothing, the file is closed. A file that cannot be opened shows the framework's
    // open-failure message and gives FALSE.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Serialize runs on an archive that writes nothing; the file is never opened for writing.
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    virtual BOOL SaveModified() { return TRUE; }
    virtual void Serialize(CArchive& ar);

    // Commands: File Save, File Save As (both end in OnSaveDocument; with no path the document
    // has nowhere to be saved and nothing happens).
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

    BOOL m_bAutoDelete = TRUE;

protected:
    friend class CDocTemplate;
    friend class CSingleDocTemplate;
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::list<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    DECLARE_MESSAGE_MAP()
};
