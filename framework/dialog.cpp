#include "dialog.h"

#include <cmath>

#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "afximpl.h"
#include "static.h"
#include "winapp.h"

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv; -1 when c is 0.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const double q = static_cast<double>(a) * b / c;
    return static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
}

// The dialog's window: Escape and the window's close go to the dialog as IDCANCEL.
class DialogWidget : public QDialog {
public:
    DialogWidget(QWidget* parent, CDialog* owner) : QDialog(parent), m_owner(owner) {
        setMouseTracking(true);
    }
    void reject() override {
        if (m_owner)
            m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    CDialog* m_owner;
};

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
AFX_ON_MESSAGE_THUNK(WM_CLOSE, (void)c; p->OnClose(); return 0;)
END_MESSAGE_MAP()

CDialog::CDialog() {
    m_bOwnPaint = false;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog() {
    m_nIDTemplate = nIDTemplate;
    m_lpszTemplateName = reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(nIDTemplate));
    m_pParentWnd = pParentWnd;
    m_nIDHelp = nIDTemplate;
}

CDialog::~CDialog() {
    TearDown();
}

BOOL CDialog::InitModalIndirect(const DialogResource& dialogTemplate, CWnd* pParentWnd) {
    m_pIndirect = std::make_unique<DialogResource>(dialogTemplate);
    m_pParentWnd = pParentWnd;
    return TRUE;
}

BOOL CDialog::BuildWindow(CWnd* pParentWnd) {
    if (m_hWnd)
        return FALSE;
    const DialogResource* t = m_pIndirect ? m_pIndirect.get() : AfxLoadDialogResource(m_nIDTemplate);
    if (!t)
        return FALSE;
    // The owner window stays outside the dialog's widget tree: the dialog sits above it and is
    // centred on it, but the owner's key pre-translation does not see the dialog's keys (the
    // dialog handles its own keyboard).
    QWidget* owner = pParentWnd && pParentWnd->m_hWnd ? pParentWnd->m_hWnd->window() : nullptr;
    auto* w = new DialogWidget(nullptr, this);

    // The dialog font: the template's when the system has it, else the system's sans font.
    LOGFONT lf;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpiY = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
    lf.lfHeight = -MulDiv(t->fontName.empty() ? 8 : t->fontPointSize, dpiY, 72);
    lf.lfWeight = FW_NORMAL;
    QString face = QString::fromStdString(t->fontName);
    if (face.isEmpty() || !QFontDatabase::families().contains(face, Qt::CaseInsensitive))
        face = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QByteArray faceBytes = face.toUtf8().left(LF_FACESIZE - 1);
    std::copy(faceBytes.begin(), faceBytes.end(), lf.lfFaceName);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    w->setFont(*static_cast<HFONT>(m_font));
    const QFontMetrics fm(w->font());
    const int alphabet =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseUnits = CSize((alphabet / 26 + 1) / 2, fm.height());

    Bind(w, nullptr, false);
    m_dwStyle = t->style;
    m_nModalResult = -1;
    w->setWindowTitle(QString::fromStdString(t->caption));
    w->setFixedSize(MulDiv(t->cx, m_baseUnits.cx, 4), MulDiv(t->cy, m_baseUnits.cy, 8));
    if (owner) {
        w->winId();
        if (w->windowHandle() && owner->windowHandle())
            w->windowHandle()->setTransientParent(owner->windowHandle());
        w->move(owner->frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
    }

    for (const DialogItemResource& item : t->items) {
        QWidget* c = nullptr;
        std::unique_ptr<CWnd> wnd;
        if (item.className == "static") {
            c = CStatic::CreateStaticWidget(w);
            wnd = std::make_unique<CStatic>();
        } else if (item.className == "button") {
            auto* button = new QPushButton(QString::fromStdString(item.text), w);
            button->setAutoDefault(false);
            button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, w, [this, id, button]() {
                SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            });
            c = button;
            wnd = std::make_unique<CWnd>();
        } else if (item.className == "edit") {
            c = new QLineEdit(QString::fromStdString(item.text), w);
            wnd = std::make_unique<CWnd>();
        } else {
            c = new QWidget(w); // a class this layer does not draw: an empty window keeps its place
            wnd = std::make_unique<CWnd>();
        }
        c->setWindowTitle(QString::fromStdString(item.text));
        c->setFont(w->font());
        c->setGeometry(MulDiv(item.x, m_baseUnits.cx, 4), MulDiv(item.y, m_baseUnits.cy, 8),
                       MulDiv(item.cx, m_baseUnits.cx, 4), MulDiv(item.cy, m_baseUnits.cy, 8));
        if (!(item.style & WS_TABSTOP))
            c->setFocusPolicy(c->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
        wnd->SubclassWindow(c);
        wnd->SetDlgCtrlID(item.id);
        wnd->ModifyStyle(~static_cast<DWORD>(0), item.style);
        if (!(item.style & WS_VISIBLE))
            c->hide();
        m_controls.push_back(std::move(wnd));
    }
    OnInitDialog(); // FALSE only says that it set the focus itself
    return TRUE;
}

void CDialog::TearDown() {
    if (!m_hWnd)
        return;
    QWidget* w = m_hWnd;
    for (auto& c : m_controls)
        c->UnsubclassWindow();
    m_controls.clear();
    if (auto* d = dynamic_cast<DialogWidget*>(w))
        d->m_owner = nullptr;
    Unbind();
    // The controls bound to program classes learn it from their widgets' destruction.
    delete w;
}

INT_PTR CDialog::DoModal() {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    if (!BuildWindow(parent))
        return -1;
    m_bModal = true;
    auto* d = static_cast<QDialog*>(m_hWnd);
    d->setModal(true);
    if (m_nModalResult == -1)
        d->exec();
    m_bModal = false;
    const INT_PTR result = m_nModalResult;
    TearDown();
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    if (!BuildWindow(pParentWnd))
        return FALSE;
    if (m_dwStyle & WS_VISIBLE)
        m_hWnd->show();
    return TRUE;
}

BOOL CDialog::CreateIndirect(const DialogResource& dialogTemplate, CWnd* pParentWnd) {
    InitModalIndirect(dialogTemplate, pParentWnd);
    if (!BuildWindow(pParentWnd))
        return FALSE;
    if (m_dwStyle & WS_VISIBLE)
        m_hWnd->show();
    return TRUE;
}

BOOL CDialog::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    TearDown();
    PostNcDestroy();
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (!m_hWnd)
        return;
    if (m_bModal)
        static_cast<QDialog*>(m_hWnd)->done(nResult);
    else
        m_hWnd->hide();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnClose() {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    lpRect->left = MulDiv(lpRect->left, m_baseUnits.cx, 4);
    lpRect->right = MulDiv(lpRect->right, m_baseUnits.cx, 4);
    lpRect->top = MulDiv(lpRect->top, m_baseUnits.cy, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, m_baseUnits.cy, 8);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_CTLCOLORSTATIC) {
        if (CWnd* child = CWnd::FromHandle(reinterpret_cast<QWidget*>(lParam)))
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

CWnd* CDialog::TemplateControl(int nID) const {
    for (const auto& c : m_controls)
        if (c->GetDlgCtrlID() == nID)
            return c.get();
    return nullptr;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd || !pDX || !pDX->m_pDlgWnd || !pDX->m_pDlgWnd->IsKindOf(RUNTIME_CLASS(CDialog)))
        return;
    auto* dlg = static_cast<CDialog*>(pDX->m_pDlgWnd);
    for (auto it = dlg->m_controls.begin(); it != dlg->m_controls.end(); ++it) {
        if ((*it)->GetDlgCtrlID() != nIDC)
            continue;
        const DWORD style = (*it)->GetStyle();
        QWidget* w = (*it)->UnsubclassWindow();
        dlg->m_controls.erase(it);
        rControl.SubclassWindow(w);
        rControl.SetDlgCtrlID(nIDC);
        rControl.ModifyStyle(~static_cast<DWORD>(0), style);
        return;
    }
}
