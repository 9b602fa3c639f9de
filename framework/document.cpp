#include "document.h"

#include <QFile>
#include <QFileInfo>

#include "afximpl.h"
#include "doctemplate.h"
#include "framewnd.h"
#include "view.h"
#include "winapp.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument() {
    for (CView* v : m_viewList)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
    m_strPathName = lpszPathName;
    SetTitle(AfxC(QFileInfo(AfxQ(m_strPathName)).fileName()));
    if (bAddToMRU)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(AfxC(QFileInfo(AfxQ(m_strPathName)).absoluteFilePath()));
}

void CDocument::AddView(CView* pView) {
    if (!pView)
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    m_viewList.remove(pView);
    if (pView && pView->m_pDocument == this)
        pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    for (CView* v : m_viewList)
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}

void CDocument::UpdateFrameCounts() {
    for (CView* v : m_viewList)
        if (CFrameWnd* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(TRUE);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    QFile file(AfxQ(lpszPathName));
    if (!file.open(QIODevice::ReadOnly)) {
        CString text;
        text.Format("Cannot open %s.\n%s", lpszPathName ? lpszPathName : "",
                    file.errorString().toUtf8().constData());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(FALSE);
    CArchive ar(CArchive::load);
    Serialize(ar);
    file.close();
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR) {
    CArchive ar(CArchive::store);
    Serialize(ar);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // The frames showing this document go with it.
    std::list<CView*> views = m_viewList;
    for (CView* v : views)
        if (CFrameWnd* f = v->GetParentFrame())
            f->DestroyWindow();
}

void CDocument::Serialize(CArchive&) {}

void CDocument::OnFileSave() {
    if (!m_strPathName.IsEmpty())
        OnSaveDocument(m_strPathName);
}

void CDocument::OnFileSaveAs() {
    OnFileSave();
}
