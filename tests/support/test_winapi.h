// The Win32 window functions only tests call (the FLTK back end's here, Windows' own there).
#pragma once

#include "framework/window_api.h"

#ifndef _WIN32

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int GetDlgCtrlID(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetClassNameA(HWND window, LPSTR buffer, int bufferMax);  // "#32770", "Button", "ComboBox", "Edit", "Static"
BOOL IsWindowEnabled(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
HWND GetFocus();
// The dialog the server has given the keyboard, once the toolkit has taken in everything the
// server sent before (what the manager did to it so far), or nullptr.
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND GetParent(HWND window);
HWND FindWindowA(LPCSTR className, LPCSTR caption);

int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags);

// Timers on the user-interface thread (window nullptr: a thread timer, run by the modal loop).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

#endif
