// The MFC-shaped framework the dialogs and the application are written on: strings, command
// tables, windows, dialogs, controls, menus, paint contexts, the application and its start-up.
// Everything here is written once over the Win32 window API (framework/window_api.h), which is
// Windows itself on Windows and the FLTK back end elsewhere.
#pragma once

#include "framework/window_api.h"

#include <string>
#include <vector>

// Marks a command-table handler.
#define afx_msg

// ---- Strings ------------------------------------------------------------------------------

// An 8-bit text in the system code page.
class CString {
public:
    CString() = default;
    CString(const char* text);  // NOLINT: converts like the framework's own string

    // printf rules; the result replaces the text.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Loads string `id` of the program's string table; an absent string leaves the text empty.
    BOOL LoadString(UINT id);
    BOOL IsEmpty() const { return m_text.empty(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: the zero-terminated view

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

private:
    std::string m_text;
};

// ---- Command tables -----------------------------------------------------------------------

class CCmdTarget;

enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv,   // void ()
    AfxSig_vwl,  // void (UINT, LPARAM)
    AfxSig_hv,   // HCURSOR ()
};

// One command-table entry; only the handler member that matches nSig is set.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;  // WM_COMMAND only: the notification code
    UINT nID;    // WM_COMMAND only: the control or command id
    AfxSig nSig;
    void (CCmdTarget::*pfn_vv)();
    void (CCmdTarget::*pfn_vwl)(UINT, LPARAM);
    HCURSOR (CCmdTarget::*pfn_hv)();
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The first entry for this message (and, for WM_COMMAND, this code and id), searching the
// class's own table first to last, then its base class's, and so on; nullptr if none.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam);

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                      \
    {                                                                          \
        0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr                         \
    }                                                                          \
    }                                                                          \
    ;                                                                          \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

#define AFX_PMSG_VV(f) static_cast<void (CCmdTarget::*)()>(f)

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (id), AfxSig_vv, AFX_PMSG_VV(memberFxn), nullptr, nullptr},
#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, (id), AfxSig_vv, AFX_PMSG_VV(memberFxn), nullptr, nullptr},
#define ON_WM_SYSCOMMAND()                                                                              \
    {WM_SYSCOMMAND, 0,       0,                                                                         \
     AfxSig_vwl,    nullptr, static_cast<void (CCmdTarget::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand), \
     nullptr},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AfxSig_vv, AFX_PMSG_VV(&ThisClass::OnPaint), nullptr, nullptr},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON,        \
     0,                       \
     0,                       \
     AfxSig_hv,               \
     nullptr,                 \
     nullptr,                 \
     static_cast<HCURSOR (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon)},

// Anything that receives commands through a command table.
class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the handler the command table names for this message; FALSE if none does.
    BOOL OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- Windows ------------------------------------------------------------------------------

class CMenu;
class CWnd;

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }  // NOLINT
};

// Data exchange between a dialog and its member objects, in one direction.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT

    void GetWindowText(CString& text) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    CMenu* GetSystemMenu(BOOL revert) const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The dialog procedure's entry: runs the command table; *defaultWanted tells whether the
    // handler (or the absence of one) leaves the message to the platform's standard processing.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, bool* defaultWanted);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // Default handlers: hand the current message to the platform's standard processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void Default();

    DECLARE_MESSAGE_MAP()

private:
    bool m_defaultWanted = false;
};

// Attaches `control` to the dialog's control `id` (in the loading direction).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Builds the window from the template, runs it modally, destroys it; returns the end code
    // (IDOK, IDCANCEL, or -1 if the dialog could not be created).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    friend void DDX_Control(CDataExchange*, int, CWnd&);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void DetachControls();

    bool m_centre = false;
    std::vector<CWnd*> m_attached;  // controls bound by DDX_Control, released with the window
};

class CComboBox : public CWnd {
public:
    int AddString(LPCSTR text);
    int GetCount() const;
    int GetCurSel() const;
    void GetLBText(int index, CString& text) const;
};

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    // The framework's object for `menu`, kept for the life of the program; nullptr for none.
    static CMenu* FromHandle(HMENU menu);
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCSTR newItem = nullptr);
};

class CDC {
public:
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);
};

// Painting begun on construction, ended on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC();
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

// ---- The application ----------------------------------------------------------------------

class CWinApp : public CCmdTarget {
public:
    // No name: the application takes the executable's name.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Names the per-user settings root: the user's software key, `key`, then the application
    // name. Nothing is written there until a setting is.
    void SetRegistryKey(LPCSTR key);
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
    void SetNamesFromModule();
    std::string m_appName, m_exeName, m_registryKey;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The module that holds resource `name` of `type`: this program itself.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

// The framework's start-up: InitInstance, then the message loop (Run) or, on FALSE, the exit.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
