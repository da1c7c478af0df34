// Messages on FLTK's loop: the posted-message queue, toolkit event routing, the modal loop.
#pragma once

#include "framework/fltk/winapi.h"

namespace fltk_backend {

class Dialog;

// Queues a message for the modal loop, as PostMessageA does; false for a window that is gone.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Routes every toolkit event through the dialogs first (once; before the first dialog shows).
void SetUpToolkit();

// Runs messages, toolkit events and pending paints until `dialog` has ended.
void RunMessageLoop(Dialog& dialog);

// What the modal loop runs when no posted message waits (true if it ran something), and what it
// is told when a modal dialog ends: the tests' timers, none in the program. And what it runs each
// time before it waits: the accessibility layer's announcements, when it runs.
struct LoopHooks {
    bool (*runDue)() = nullptr;
    void (*modalEnded)(HWND dialog) = nullptr;
    void (*beforeWait)() = nullptr;
};
LoopHooks& ModalLoopHooks();

}  // namespace fltk_backend
