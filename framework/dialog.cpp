// CDialog: modal dialogs built from templates, and the data exchange that binds their controls.
#include "framework/afxwin.h"

#include <cstdint>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

int ReadShort(const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Whether the template places the dialog at 0,0, which asks for it to be centred.
bool TemplateAtOrigin(const void* dialogTemplate, DWORD size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(dialogTemplate);
    const bool extended = size >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    const DWORD offset = extended ? 18 : 10;  // x follows the styles and the item count
    if (size < offset + 4)
        return false;
    return ReadShort(bytes + offset) == 0 && ReadShort(bytes + offset + 2) == 0;
}

// Centres on the owner where it is shown, else on the screen.
void Centre(HWND window)
{
    RECT own{};
    ::GetWindowRect(window, &own);
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT area = screen;
    HWND owner = ::GetWindow(window, GW_OWNER);
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    LONG x = area.left + (area.right - area.left - width) / 2;
    LONG y = area.top + (area.bottom - area.top - height) / 2;
    // Keep the caption on the screen.
    if (x + width > screen.right)
        x = screen.right - width;
    if (y + height > screen.bottom)
        y = screen.bottom - height;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    ::MoveWindow(window, x, y, width, height, FALSE);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal()
{
    LPCSTR name = MAKEINTRESOURCE(m_nIDTemplate);
    HINSTANCE instance = AfxFindResourceHandle(name, RT_DIALOG);
    INT_PTR result = -1;
    HRSRC found = ::FindResourceA(instance, name, RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? ::LoadResource(instance, found) : nullptr;
    const void* dialogTemplate = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (dialogTemplate != nullptr) {
        m_centre = TemplateAtOrigin(dialogTemplate, ::SizeofResource(instance, found));
        // A dialog without a parent is owned by the main window, where that already exists.
        HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
        CWinApp* app = AfxGetApp();
        if (owner == nullptr && app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != this)
            owner = app->m_pMainWnd->m_hWnd;
        result = ::DialogBoxIndirectParamA(instance, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), owner,
                                           &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    }
    DetachControls();
    m_hWnd = nullptr;
    // The main window is gone: the application must not keep a pointer to it.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DetachControls()
{
    for (CWnd* control : m_attached)
        control->m_hWnd = nullptr;
    m_attached.clear();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        dialog->m_hWnd = window;
        const BOOL focusFirstTabStop = dialog->OnInitDialog();
        if (dialog->m_centre)
            Centre(window);
        return focusFirstTabStop;
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;  // messages before WM_INITDIALOG: the dialog manager's own
    LRESULT result = 0;
    bool defaultWanted = true;
    dialog->OnWndMsg(message, wParam, lParam, &result, &defaultWanted);
    if (defaultWanted)
        return FALSE;
    if (message == WM_QUERYDRAGICON)
        return static_cast<INT_PTR>(result);  // answered directly, not through DWLP_MSGRESULT
    ::SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd != nullptr)
        return;
    control.m_hWnd = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
    if (auto* dialog = dynamic_cast<CDialog*>(pDX->m_pDlgWnd); dialog != nullptr && control.m_hWnd != nullptr)
        dialog->m_attached.push_back(&control);
}
