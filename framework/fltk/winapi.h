// The Win32 window API subset the framework and the dialogs call, on X11 through FLTK.

// Win32's names, values and meanings; what only tests call is in tests/support/test_winapi.h.
#pragma once

#include "platform/win32_base_types.h"

#define WINAPI
#define CALLBACK

using LPVOID = void*;
using SHORT = std::int16_t;
using DWORD_PTR = UINT_PTR;

// Gives callers the Win32 vocabulary without the back end's types: each handle is a pointer to its
// own incomplete struct, so the compiler rejects an HWND where an HMENU is wanted, while callers
// cannot look inside. A dialog's template is found, loaded and locked as a resource, then handed
// to DialogBoxIndirectParamA, which runs the dialog until EndDialog. Meanwhile its DLGPROC
// receives messages whose arguments are packed into WPARAM and LPARAM by the macros here, and it
// works on its controls through GetDlgItem and SendMessageA.
struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

// Right and bottom lie just outside the area, so width is right minus left: a window at x 10 and
// 200 wide has right 210.
struct RECT {
    LONG left, top, right, bottom;
};
using LPRECT = RECT*;
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
// BeginPaint fills this in, and the same structure goes back to EndPaint.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Takes integers only; a pointer needs a reinterpret_cast first. LOWORD(0x00010005) is 5 and
// HIWORD of it is 1; bits above the lower 32 are dropped.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// Each half is cut to 16 bits before joining, so a negative low half cannot spill into the high
// one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) \
    (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The step through DWORD stops sign extension on 64 bits: a high word of 0x8000 gives 0x80000000,
// not a value with its upper half filled with ones.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// A number in pointer's clothing, to be passed on but not dereferenced. Code that receives a name
// tests it with IS_INTRESOURCE before reading it as a string.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// True for values up to 0xFFFF, which includes a null pointer.
#define IS_INTRESOURCE(r) ((reinterpret_cast<UINT_PTR>(r) >> 16) == 0)

#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
// A group lists the sizes of one icon; the images themselves are separate RT_ICON resources.
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// Window messages.
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_ICONERASEBKGND 0x0027
#define WM_QUERYDRAGICON 0x0037
#define WM_CONTEXTMENU 0x007B
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
// From here up, numbers belong to the window class, so the same number can mean different things
// to different windows.
#define WM_USER 0x0400

// Controls.
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// Negative, so keep the result in a signed type before comparing. CB_GETCURSEL also gives it when
// nothing is selected.
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
// Leaves out the terminator, so a buffer for CB_GETLBTEXT needs one more.
#define CB_GETLBTEXTLEN 0x0149
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETDROPPEDSTATE 0x0157
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
// The answer holds the default button's id in the low word and DC_HASDEFID in the high word when
// there is one.
#define DM_GETDEFID (WM_USER + 0)
#define DC_HASDEFID 0x534B

// Menus and system commands.
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
// In WM_SYSCOMMAND the low four bits of wParam are the system's own; mask with 0xFFF0 before
// comparing with these.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// Metrics, icons, window data.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define ICON_SMALL 0
#define ICON_BIG 1
// Negative indexes are for any window; the DWLP_ ones below, from 0 up, are for dialogs.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define DWLP_MSGRESULT 0
// The 64-bit offset: the message result and the dialog procedure come first, at 8 bytes each.
#define DWLP_USER 16
#define GW_HWNDNEXT 2
#define GW_OWNER 4
#define GW_CHILD 5
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

// Dialog results, keys, styles.
#define IDOK 1
#define IDCANCEL 2
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_UP 0x26
#define VK_DOWN 0x28
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_APPS 0x5D
#define WS_TABSTOP 0x00010000L
// The same bit as WS_TABSTOP: it is a maximise box on a top-level window and a tab stop on a
// control, so check the kind of window before testing it.
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_THICKFRAME 0x00040000L
#define WS_SYSMENU 0x00080000L
#define WS_BORDER 0x00800000L
// Two bits, one of them WS_BORDER. Test with (style & WS_CAPTION) == WS_CAPTION; a mere non-zero
// test also accepts a border without a title.
#define WS_CAPTION 0x00C00000L
#define WS_DISABLED 0x08000000L
#define WS_VISIBLE 0x10000000L
#define DS_SETFONT 0x40L
// Belongs to the extended style; in the ordinary style word this value is WS_THICKFRAME.
#define WS_EX_APPWINDOW 0x00040000L

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCDLGTEMPLATEA = const void*;  // a DLGTEMPLATEEX (or DLGTEMPLATE) in resource memory

// Modules and resources: the program's own resources are the .res embedded at build time.
HMODULE GetModuleHandleA(LPCSTR moduleName);  // nullptr: the program itself
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);  // the icon group's large (SM_CXICON) image
void InitCommonControls();

// Dialogs.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam);
// The result becomes the return value of the DialogBoxIndirectParamA call that runs the dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);

// Windows.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int GetWindowTextA(HWND window, LPSTR buffer, int bufferMax);
// Without the terminator: pass GetWindowTextA a buffer of at least one more.
int GetWindowTextLengthA(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Left and top are 0, so right and bottom are the size; GetWindowRect gives screen coordinates
// instead.
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
HWND GetWindow(HWND window, UINT relation);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

// Menus.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);

// Painting.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
int GetSystemMetrics(int index);

// Placement and the program's own file name (for the application's default name).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
