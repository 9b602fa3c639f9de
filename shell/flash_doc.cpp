#include "flash_doc.h"

IMPLEMENT_DYNCREATE(CFlashDoc, CDocument)

// No bytes are read or written in either direction.
void CFlashDoc::Serialize(CArchive&) {}

BOOL CFlashDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    return TRUE;
}
