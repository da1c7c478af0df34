// The tests' one driver of modal loops: thread timers that run test steps inside a dialog's loop.
//
// A test sees the dialog exactly as a user's input would reach it. Written against the Win32
// window API subset of framework/window_api.h and tests/support/test_winapi.h only, so the same
// tests build for Windows (run under Wine) and for the FLTK back end.
#pragma once

#include "framework/afxwin.h"
#include "tests/support/test_winapi.h"

#include <functional>
#include <string>
#include <vector>

namespace modal_driver {

// The end code a dialog gets when a test ends it itself, after it has seen what it wanted.
constexpr INT_PTR kDismissed = 0x7E51;
// The end code a dialog gets when the driver has to end it because the test left it open.
constexpr INT_PTR kLeftOpen = 0x7E52;

// Runs `step` once, about `ms` milliseconds from now, from whichever modal loop runs then.
void After(UINT ms, std::function<void()> step);

// Runs `run` (which runs a modal loop), handing `drive` the window `window` names once that loop
// runs. A dialog still open a while after `drive` returns is ended with kLeftOpen, and the test
// fails naming `what`; so does one that blocks for too long (a nested dialog nobody closes).
INT_PTR RunModalLoop(const std::string& what, const std::function<INT_PTR()>& run, const std::function<HWND()>& window,
                     const std::function<void(HWND)>& drive);

// The same for a dialog object: its DoModal, its own window.
INT_PTR RunModal(const std::string& what, CDialog& dialog, const std::function<void(HWND)>& drive);

// Runs `steps` one by one inside the dialog's modal loop (whichever loop runs then): the first
// `gapMs` after the loop starts, each next one `gapMs` after the one before returned, so that
// input a step sends (real X input, say) has been handled before the next looks. The test fails
// when the dialog ends before every step ran, or as RunModal's does when it stays open.
// With `ready`, the first step runs as soon as `ready` holds (asked every few milliseconds) instead
// of a gap after the loop starts: for a dialog that has to be on the screen with the keyboard
// before a step sends it input. The test fails as for a blocked dialog when it never holds.
using Step = std::function<void()>;
INT_PTR RunSteps(const std::string& what, CDialog& dialog, const std::vector<Step>& steps, UINT gapMs,
                 const std::function<bool()>& ready = nullptr);

// A step of RunSteps that runs once `ready` holds (asked every few milliseconds, from the dialog
// loop that runs then) instead of right at its gap: for a step that must wait on something the
// program does in its loop meanwhile (a box opened, say). One whose `ready` never holds blocks
// the test, as a step that blocks does.
Step When(std::function<bool()> ready, Step step);

// Ends `dialog` from outside the program's code, with kDismissed.
void Dismiss(HWND dialog);

// The dialog that holds the keyboard focus on this thread (the innermost modal one), or nullptr.
HWND FocusedDialog();

// Whether `window` is `control` or one of its children (a combo box's edit field, say).
bool IsOrIsInside(HWND window, HWND control);

std::string WindowText(HWND window);
std::string ClassName(HWND window);
std::vector<HWND> Children(HWND dialog);

// A click on a button, as the button itself turns it into BN_CLICKED for its dialog.
void Click(HWND button);
// A key pressed while `target` has the focus, through the dialog's own keyboard handling.
void PressKey(HWND target, WPARAM key);

// The combo box's list, entry by entry.
std::vector<std::string> ListEntries(HWND combo);

}  // namespace modal_driver
