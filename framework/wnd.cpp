// CWnd and the small wrappers over window handles: controls, menus, paint contexts.
#include "framework/afxwin.h"

#include <memory>
#include <unordered_map>

// Wraps raw window, menu and device-context handles in objects whose methods mostly forward to the
// Win32 call or message of the same purpose. Incoming messages take a longer path: OnWndMsg passes
// each to the message map through OnCmdMsg, and a handler that calls Default() asks for the
// system's own processing as well. That wish travels in m_defaultWanted, which is meaningful only
// while a message is being dispatched.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

void CWnd::GetWindowText(CString& text) const
{
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // One byte more than the length, for the terminator: a length of 5 gives 6 bytes, and an empty
    // text or a failure still gives 1.
    std::string buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    text = CString(buffer.c_str());
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

// The direction travels inside the exchange object; the answer is TRUE whatever DoDataExchange
// did.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// Default processing is wanted when no handler took the message or when the one that did called
// Default(); so a message that reaches the OnPaint below returns handled, yet sets *defaultWanted
// to true.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, bool* defaultWanted)
{
    // Handlers may send messages to their own window; each message keeps its own answer.
    const bool outer = m_defaultWanted;
    m_defaultWanted = false;
    const BOOL handled = OnCmdMsg(message, wParam, lParam, result);
    *defaultWanted = !handled || m_defaultWanted;
    m_defaultWanted = outer;
    return handled;
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

HCURSOR CWnd::OnQueryDragIcon()
{
    Default();
    return nullptr;
}

// Processes nothing itself: OnWndMsg reads the flag after the handler returns.
void CWnd::Default() { m_defaultWanted = true; }

int CComboBox::AddString(LPCSTR text)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

void CComboBox::GetLBText(int index, CString& text) const
{
    const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // CB_ERR, which is -1, comes back for an index outside the list.
    if (length < 0) {
        text.Empty();
        return;
    }
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.c_str());
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (menu == nullptr)
        return nullptr;
    // One object per handle for the life of the program, as callers may keep the pointer.
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
    // A handle seen for the first time gets an empty entry here, filled in place below.
    std::unique_ptr<CMenu>& object = menus[menu];
    if (!object) {
        object = std::make_unique<CMenu>();
        object->m_hMenu = menu;
    }
    return object.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    return ::AppendMenuA(m_hMenu, flags, idNewItem, newItem);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

// The window handle is kept so that the destructor ends the paint with the same window and m_ps.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
