// The document: it holds nothing of the movie; its title begins the caption.
#pragma once

#include "afxwin.h"

class CFlashDoc : public CDocument {
    DECLARE_DYNCREATE(CFlashDoc)
public:
    void Serialize(CArchive& ar) override;
    BOOL OnNewDocument() override;

protected:
    CFlashDoc() = default;
};
