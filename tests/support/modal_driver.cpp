// The modal-loop driver: thread timers that run test steps inside a dialog's own loop.
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace modal_driver {
namespace {

// Long enough for posted keys and clicks to be handled, short enough to keep a failing run quick.
constexpr UINT kGraceMs = 1500;
constexpr UINT kWatchdogMs = 15000;
constexpr UINT kFirstStepMs = 30;
constexpr UINT kReadyPollMs = 10;

// Set by a When step whose condition does not hold yet: the driver asks it again shortly.
bool g_notYet = false;

// A function-local static is built at first use, so the map exists whenever a timer is first
// scheduled. Keys are the ids SetTimer handed out.
std::map<UINT_PTR, std::function<void()>>& Pending()
{
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
}

// A Win32 timer repeats until killed, so it is killed before its step runs; a step that opens a
// nested loop would otherwise be entered again from there.
void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    // Killing a timer does not withdraw a WM_TIMER already in the queue, so a cancelled id can
    // still arrive here and is ignored.
    auto found = Pending().find(id);
    if (found == Pending().end())
        return;
    // Moved out and erased before the call, because the step may itself schedule or cancel
    // entries, and its closure must outlive its place in the map.
    std::function<void()> step = std::move(found->second);
    Pending().erase(found);
    step();
}

UINT_PTR Schedule(UINT ms, std::function<void()> step)
{
    // With no window, SetTimer ignores the id passed and returns a new one. On 0 the step is
    // dropped and the test fails, but the caller carries on.
    const UINT_PTR id = ::SetTimer(nullptr, 0, ms, &Fire);
    EXPECT_NE(id, 0u) << "SetTimer refused a thread timer";
    if (id != 0)
        Pending()[id] = std::move(step);
    return id;
}

// Does nothing for 0 or for an id that has already fired, since neither is in the map.
void Cancel(UINT_PTR id)
{
    if (Pending().erase(id) != 0)
        ::KillTimer(nullptr, id);
}

void CancelPending()
{
    for (const auto& entry : Pending())
        ::KillTimer(nullptr, entry.first);
    Pending().clear();
}

// Ends every dialog this thread has open, innermost first.
void EndOpenDialogs(HWND outermost)
{
    // Each round ends the dialog that has the focus and hides it, so the next round finds the one
    // beneath. The bound stops the loop if the focus never moves on.
    for (int depth = 0; depth < 8; ++depth) {
        HWND inner = FocusedDialog();
        if (inner == nullptr || inner == outermost)
            break;
        ::EndDialog(inner, kLeftOpen);
        ::ShowWindow(inner, SW_HIDE);  // so the focus leaves it before the next round
    }
    if (outermost != nullptr && ::IsWindow(outermost))
        ::EndDialog(outermost, kLeftOpen);
}

// Runs `steps` inside the loop `run` runs, the first `firstMs` after it starts (or, with `ready`,
// once that holds), each next one `gapMs` after the one before returned; the checks of
// RunModalLoop and RunSteps are all here.
INT_PTR RunSequence(const std::string& what, const std::function<INT_PTR()>& run, const std::function<HWND()>& window,
                    const std::vector<std::function<void(HWND)>>& steps, UINT firstMs, UINT gapMs,
                    const std::function<bool()>& ready = nullptr)
{
    if (steps.empty()) {
        ADD_FAILURE() << what << ": no steps to run";
        return -1;
    }
    HWND seen = nullptr;
    std::size_t ran = 0;
    bool waiting = false;
    UINT_PTR watchdog = 0;
    // Armed before each step, so a step that blocks (a nested dialog nobody closes) is ended too.
    auto armWatchdog = [&] {
        // Keeps one watchdog per sequence: the first call passes 0, which Cancel ignores.
        Cancel(watchdog);
        watchdog = Schedule(kWatchdogMs, [&] {
            if (ran == 0 && ready)
                ADD_FAILURE() << what << ": the dialog never got ready for the first step";
            else
                ADD_FAILURE() << what << ": the test blocked inside a dialog";
            EndOpenDialogs(seen != nullptr ? seen : window());
        });
    };
    std::function<void()> next = [&] {
        if (ran == 0) {
            seen = window();
            if (seen == nullptr) {
                ADD_FAILURE() << what << ": the modal loop runs but the dialog has no window";
                return;
            }
        }
        // A waiting step keeps the watchdog it got first, so one that never goes on is ended too.
        if (!waiting)
            armWatchdog();
        g_notYet = false;
        // Counted before the call, so while the first step blocks `ran` is already 1 and the
        // watchdog reports a blocked test, not a dialog that never got ready.
        steps[ran++](seen);
        waiting = g_notYet;
        g_notYet = false;
        if (waiting) {
            // Takes the count back so the same step is asked again, and a dialog that ends
            // meanwhile is reported as having steps left.
            --ran;
            Schedule(kReadyPollMs, [&] { next(); });
            return;
        }
        if (ran < steps.size()) {
            // Scheduled only after the step returned; a step that sits in a nested modal loop
            // holds back the rest until that loop ends.
            Schedule(gapMs, [&] { next(); });
            return;
        }
        Schedule(kGraceMs, [&] {
            if (::IsWindow(seen)) {
                ADD_FAILURE() << what << ": the dialog was still open after the test's last step";
                EndOpenDialogs(seen);
            }
        });
    };
    std::function<void()> first = [&] {
        // Polling leaves the first watchdog running, so `ready` has 15 seconds from the start to
        // hold.
        if (ready && !ready()) {
            Schedule(kReadyPollMs, [&] { first(); });
            return;
        }
        next();
    };
    armWatchdog();
    Schedule(ready ? kReadyPollMs : firstMs, [&] { first(); });
    const INT_PTR result = run();
    // The pending closures refer to locals of this call, so they must go before it returns. Steps
    // left over from After are dropped too.
    CancelPending();
    EXPECT_NE(seen, nullptr) << what << ": the modal loop never ran (DoModal returned " << result << ")";
    if (seen != nullptr) {
        // With three steps and a dialog closed by the second, `ran` is 2 and the check fails.
        EXPECT_EQ(ran, steps.size()) << what << ": the dialog ended before its steps ran (DoModal returned " << result
                                     << ")";
    }
    return result;
}

}  // namespace

void After(UINT ms, std::function<void()> step) { Schedule(ms, std::move(step)); }

INT_PTR RunModalLoop(const std::string& what, const std::function<INT_PTR()>& run, const std::function<HWND()>& window,
                     const std::function<void(HWND)>& drive)
{
    return RunSequence(what, run, window, {drive}, kFirstStepMs, 0);
}

INT_PTR RunModal(const std::string& what, CDialog& dialog, const std::function<void(HWND)>& drive)
{
    // The handle is read through a lambda because the window exists only once DoModal has created
    // it.
    return RunModalLoop(
        what, [&] { return dialog.DoModal(); }, [&] { return dialog.m_hWnd; }, drive);
}

INT_PTR RunSteps(const std::string& what, CDialog& dialog, const std::vector<Step>& steps, UINT gapMs,
                 const std::function<bool()>& ready)
{
    std::vector<std::function<void(HWND)>> driven;
    // Holds a reference into the caller's vector, which is enough because RunSequence returns only
    // after the loop has ended.
    for (const Step& step : steps)
        driven.emplace_back([&step](HWND) { step(); });
    return RunSequence(
        what, [&] { return dialog.DoModal(); }, [&] { return dialog.m_hWnd; }, driven, gapMs, gapMs, ready);
}

Step When(std::function<bool()> ready, Step step)
{
    return [ready = std::move(ready), step = std::move(step)] {
        if (!ready()) {
            // Tells RunSequence, which reads the flag right after the step returns, to run this
            // step again after kReadyPollMs.
            g_notYet = true;
            return;
        }
        step();
    };
}

void Dismiss(HWND dialog) { ::EndDialog(dialog, kDismissed); }

HWND FocusedDialog()
{
    HWND window = ::GetFocus();
    // Climbs from the focused control to the nearest window of the system's dialog class; ends as
    // nullptr if there is none.
    while (window != nullptr && ClassName(window) != "#32770")
        window = ::GetParent(window);
    return window;
}

bool IsOrIsInside(HWND window, HWND control)
{
    for (; window != nullptr; window = ::GetParent(window)) {
        if (window == control)
            return true;
    }
    return false;
}

std::string WindowText(HWND window)
{
    char text[512] = "";
    const int length = ::GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string ClassName(HWND window)
{
    char name[64] = "";
    const int length = ::GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// Sent, not posted: it returns only once the dialog has handled the click, including any modal
// dialog that opens.
void Click(HWND button)
{
    ASSERT_NE(button, nullptr) << "no such button";
    ::SendMessageA(button, BM_CLICK, 0, 0);
}

// Posted, so it returns before the key is handled; the loop takes it up after the current step.
// The key-up's bits mark a key that was down and is now released.
void PressKey(HWND target, WPARAM key)
{
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    ::PostMessageA(target, WM_KEYDOWN, key, 1);
    ::PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

std::vector<std::string> ListEntries(HWND combo)
{
    std::vector<std::string> entries;
    const auto count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        const auto length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // The length leaves out the terminator, so 255 characters still fit and 256 do not. A
        // placeholder keeps later entries at their own index.
        if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) {
            entries.emplace_back("<bad entry>");
            continue;
        }
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

}  // namespace modal_driver
