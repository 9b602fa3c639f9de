#include "shockwave_flash.h"

#include <vector>

CShockwaveFlash* g_pFlash = nullptr;

namespace {

// No wrapper is freed before the process ends; at its end they all go.
struct Wrappers {
    std::vector<CShockwaveFlash*> all;
    ~Wrappers() {
        for (CShockwaveFlash* w : all)
            delete w;
    }
};

Wrappers& wrappers() {
    static Wrappers w;
    return w;
}

} // namespace

IMPLEMENT_DYNCREATE(CShockwaveFlash, CWnd)

CShockwaveFlash::CShockwaveFlash() {
    wrappers().all.push_back(this);
}

const CLSID& CShockwaveFlash::GetClsid() {
    static const CLSID clsid = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    return clsid;
}

BOOL CShockwaveFlash::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                             CWnd* pParentWnd, UINT nID, CCreateContext*) {
    return CreateControl(GetClsid(), lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CShockwaveFlash::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                             UINT nID, void* pPersist, BOOL bStorage, BSTR bstrLicKey) {
    return CreateControl(GetClsid(), lpszWindowName, dwStyle, rect, pParentWnd, nID, pPersist, bStorage,
                         bstrLicKey);
}

CString CShockwaveFlash::GetMovie() {
    CString result;
    InvokeHelper(0x66, DISPATCH_PROPERTYGET, VT_BSTR, &result, nullptr);
    return result;
}

void CShockwaveFlash::SetMovie(LPCTSTR lpszNewValue) {
    static const BYTE parms[] = VTS_BSTR;
    InvokeHelper(0x66, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, lpszNewValue);
}

long CShockwaveFlash::GetFrameNum() {
    long result = 0;
    InvokeHelper(0x6b, DISPATCH_PROPERTYGET, VT_I4, &result, nullptr);
    return result;
}

void CShockwaveFlash::SetFrameNum(long nNewValue) {
    static const BYTE parms[] = VTS_I4;
    InvokeHelper(0x6b, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, nNewValue);
}

long CShockwaveFlash::GetTotalFrames() {
    long result = 0;
    InvokeHelper(0x7c, DISPATCH_PROPERTYGET, VT_I4, &result, nullptr);
    return result;
}

void CShockwaveFlash::SetQuality(long nNewValue) {
    static const BYTE parms[] = VTS_I4;
    InvokeHelper(0x69, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, nNewValue);
}

void CShockwaveFlash::SetWMode(LPCTSTR lpszNewValue) {
    static const BYTE parms[] = VTS_BSTR;
    InvokeHelper(0x85, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, lpszNewValue);
}

void CShockwaveFlash::SetQuality2(LPCTSTR lpszNewValue) {
    static const BYTE parms[] = VTS_BSTR;
    InvokeHelper(0x8d, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, parms, lpszNewValue);
}

void CShockwaveFlash::Play() {
    InvokeHelper(0x70, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

void CShockwaveFlash::Stop() {
    InvokeHelper(0x71, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

void CShockwaveFlash::StopPlay() {
    InvokeHelper(0x7e, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

BOOL CShockwaveFlash::IsPlaying() {
    BOOL result = FALSE;
    InvokeHelper(0x81, DISPATCH_METHOD, VT_BOOL, &result, nullptr);
    return result;
}

BOOL IsMovieLoaded() {
    return g_pFlash != nullptr && g_pFlash->GetMovie() != "";
}
