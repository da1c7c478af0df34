// The dialogs on the FLTK back end under real X input (xdotool): control geometry against the
// templates, the combo box's list, keyboard navigation, and the dialog's own system menu.
#include "dialogs/AboutDlg.h"
#include "dialogs/BrisquelDlg.h"
#include "resources/res/res.h"
#include "port/port.h"
#include "resources/resource.h"
#include "tests/support/comm_fake.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

// After GoogleTest: the toolkit's headers bring Xlib's macros (None, Bool, Status).
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace modal_driver;

int MulDiv(int value, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

RECT ScreenRect(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// Real input through the X server, as a user's would arrive; xdotool returns once it is sent.
void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Between the steps of a test: long enough for xdotool's input to reach the dialog and be handled.
constexpr UINT kGapMs = 400;

// Whether the X server gives the keyboard to `dialog`'s own window, and the program has taken in
// what the server sent before: before that, input a test sends would reach some other window or none.
bool HasKeyboard(HWND dialog) { return ::GetForegroundWindow() == dialog; }

// An observer of the display on its own connection, for a thread that waits on what the program
// shows while the program's loop runs on: input sent only once the display is ready for it.
class Observer {
public:
    Observer() : m_display(XOpenDisplay(nullptr)) {}
    ~Observer()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // Whether the server has the pointer at `x`,`y` (a pixel off at most) over `window` (or a
    // window inside it). Where a compositor routes the pointer (Xwayland) the server learns of the
    // motion only once the compositor gives the pointer to that window's surface, which can be
    // well after xdotool sent it.
    bool PointerAt(::Window window, int x, int y) const
    {
        ::Window at = DefaultRootWindow(m_display);
        bool first = true;
        while (at != 0) {
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, winX = 0, winY = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(m_display, at, &root, &child, &rootX, &rootY, &winX, &winY, &mask))
                return false;
            if (first && (std::abs(rootX - x) > 1 || std::abs(rootY - y) > 1))
                return false;
            first = false;
            if (at == window)
                return true;
            at = child;
        }
        return false;
    }

    // Where the server has the pointer: its place on the root and the windows it is over, outermost first.
    std::string PointerPlace() const
    {
        std::string place;
        ::Window at = DefaultRootWindow(m_display);
        while (at != 0) {
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, winX = 0, winY = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(m_display, at, &root, &child, &rootX, &rootY, &winX, &winY, &mask))
                break;
            if (place.empty())
                place = std::to_string(rootX) + "," + std::to_string(rootY) + " over the root";
            if (child != 0) {
                char id[32];
                std::snprintf(id, sizeof id, " > 0x%lx", static_cast<unsigned long>(child));
                place += id;
            }
            at = child;
        }
        return place;
    }

    // The popup of the client that owns `window` that is mapped (an override-redirect window on
    // the root, larger than the off-screen anchor a menu keeps), or 0. A client's windows share
    // the top bits of their ids (the server's client base).
    ::Window PopupOf(::Window window) const
    {
        constexpr ::Window kClientBits = ~static_cast<::Window>(0x1FFFFF);
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        ::Window popup = 0;
        for (unsigned int i = 0; i < count && popup == 0; ++i) {
            XWindowAttributes attributes{};
            if ((children[i] & kClientBits) == (window & kClientBits) &&
                XGetWindowAttributes(m_display, children[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable && attributes.width > 1)
                popup = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return popup;
    }

    bool PopupMappedBy(::Window window) const { return PopupOf(window) != 0; }

    // Where the server has `window` on the screen now (which may be ahead of what the program
    // has seen of its moves): its left, top, width and height.
    RECT Place(::Window window) const
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        RECT place{};
        if (XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth) &&
            XTranslateCoordinates(m_display, window, root, 0, 0, &x, &y, &child))
            place = RECT{x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
        return place;
    }

    bool Open() const { return m_display != nullptr; }

private:
    Display* m_display;
};

// Polls `ready` for up to `seconds`; whether it came to hold.
bool WaitFor(const std::function<bool()>& ready, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// How long the program, the server or a compositor may take to show what input asks for, on a
// loaded machine.
constexpr int kWithinSeconds = 10;

// A click as a hand makes it: the pointer sent to `dx`,`dy` from `anchor`'s corner, and the
// button pressed once the server has the pointer there over `window` (where a compositor routes
// the pointer, that can be well after the motion was sent). The point follows the anchor: a
// manager may put a window in its place a moment after giving it the keyboard (Weston frames it
// at the screen's corner first). The problem, or "" once the click is sent. It blocks: for a
// thread of its own, while the dialog's loop goes on.
std::string ClickWhenThere(const Observer& display, ::Window window, ::Window anchor, int dx, int dy, int button)
{
    int x = 0, y = 0;
    auto aim = [&] {
        const RECT at = display.Place(anchor);
        x = at.left + dx;
        y = at.top + dy;
        return std::to_string(x) + " " + std::to_string(y);
    };
    Xdo("mousemove " + aim());
    // A nested compositor on a busy machine can hold a pointer motion back until the next input
    // event comes (mutter showed the pointer where it was before, seconds after), as a hand never
    // leaves it: the pointer is moved on by a pixel and back, and a pixel off is close enough. The
    // button press itself brings the last motion with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWithinSeconds);
    while (!WaitFor([&] { return display.PointerAt(window, x, y); }, 1)) {
        if (std::chrono::steady_clock::now() > deadline) {
            const RECT now = display.Place(window);
            return "the pointer never reached " + std::to_string(x) + "," + std::to_string(y) + " over the window at " +
                   std::to_string(now.left) + "," + std::to_string(now.top) + " (the server has it at " +
                   display.PointerPlace() + ")";
        }
        std::fprintf(stderr,
                     "the pointer is not at %d,%d a second after it was sent there (the server has it at %s); moved on "
                     "and back\n",
                     x, y, display.PointerPlace().c_str());
        const std::string to = aim();
        Xdo("mousemove " + std::to_string(x + 1) + " " + std::to_string(y) + " mousemove " + to);
    }
    Xdo("click " + std::to_string(button));
    return "";
}

// A click sent from a thread of its own (ClickWhenThere), for a step that starts it and a step
// after (When(Done)) that looks at what it did.
class ThreadClick {
public:
    ~ThreadClick() { Join(); }

    // At a point of the dialog whose window is `dialogWindow`, `dx`,`dy` from its corner: where the
    // server has the dialog now, which a manager may have moved since the program last heard.
    void InDialog(::Window dialogWindow, int dx, int dy, int button = 1)
    {
        Start(dialogWindow, dialogWindow, dx, dy, button);
    }

    // At a point of the popup that the client owning `dialogWindow` has mapped (the combo box's
    // list, say), `dx`,`dy` from the dialog's corner as the server has it.
    void InPopupOf(::Window dialogWindow, int dx, int dy, int button = 1) { Start(dialogWindow, 0, dx, dy, button); }

    bool Done() const { return m_done; }
    // Whether the click is sent and has had its `effect`, or has had long enough for it: for the
    // step that looks at what the click did, which the program does once the server hands it the
    // click (through a compositor, a while after it was sent).
    bool Landed(const std::function<bool()>& effect)
    {
        if (!m_done)
            return false;
        if (m_doneAt == std::chrono::steady_clock::time_point{})
            m_doneAt = std::chrono::steady_clock::now();
        return effect() || std::chrono::steady_clock::now() - m_doneAt > std::chrono::seconds(kWithinSeconds);
    }
    // What went wrong, or "": once Done.
    std::string Problem()
    {
        Join();
        return m_problem;
    }

private:
    void Start(::Window dialogWindow, ::Window over, int dx, int dy, int button)
    {
        Join();
        m_done = false;
        m_doneAt = {};
        m_problem.clear();
        m_thread = std::thread([this, dialogWindow, over, dx, dy, button] {
            Observer display;
            if (!display.Open()) {
                m_problem = "no connection to the display";
            } else {
                ::Window target = over;
                if (target == 0 &&
                    !WaitFor([&] { return (target = display.PopupOf(dialogWindow)) != 0; }, kWithinSeconds))
                    m_problem = "no popup came on the display";
                else
                    m_problem = ClickWhenThere(display, target, dialogWindow, dx, dy, button);
            }
            m_done = true;
        });
    }

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::chrono::steady_clock::time_point m_doneAt;  // when Landed first saw it done
    std::string m_problem;                           // written by the thread before m_done
};

// The dialog's own window on the server: the focus holder while HasKeyboard(dialog) holds.
::Window FocusWindow()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    return focus;
}

res::DialogTemplate Template(WORD id)
{
    const auto file = res::ResourceFile::Parse(res::Embedded());
    EXPECT_TRUE(file.has_value());
    const auto bytes = file->Find(res::kTypeDialog, id);
    EXPECT_TRUE(bytes.has_value()) << "template " << id;
    const auto parsed = res::ParseDialog(*bytes);
    EXPECT_TRUE(parsed.has_value()) << "template " << id;
    return *parsed;
}

class NativeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm_fake::Reset();
        g_hPort = INVALID_HANDLE_VALUE;
    }
    void TearDown() override { g_hPort = INVALID_HANDLE_VALUE; }
};

// The dialog base units that make `units` dialog units this many pixels (x: 4 per unit, y: 8).
int BaseUnitFor(int units, int pixels, int divisor)
{
    for (int base = 1; base < 64; ++base)
        if (MulDiv(units, base, divisor) == pixels)
            return base;
    return 0;
}

// Every control sits where its template puts it, in pixels from one pair of base units: those
// that make the dialog its template's size.
TEST_F(NativeDialog, ControlsSitAtTheirTemplatePlaces)
{
    struct Case {
        const char* what;
        WORD id;
        std::function<CDialog*()> make;
    };
    const Case cases[] = {
        {"main dialog", IDD_BRISQUEL_DIALOG, [] { return new CBrisquelDlg; }},
        {"About box", IDD_ABOUTBOX, [] { return new CAboutDlg; }},
    };
    for (const Case& c : cases) {
        const res::DialogTemplate dialogTemplate = Template(c.id);
        std::unique_ptr<CDialog> dialog(c.make());
        const std::vector<Step> steps({[&] {
            HWND window = dialog->m_hWnd;
            RECT client{};
            ::GetClientRect(window, &client);
            const int baseX = BaseUnitFor(dialogTemplate.cx, client.right, 4);
            const int baseY = BaseUnitFor(dialogTemplate.cy, client.bottom, 8);
            ASSERT_GT(baseX, 0) << c.what << ": width " << client.right << " is no whole base unit";
            ASSERT_GT(baseY, 0) << c.what << ": height " << client.bottom << " is no whole base unit";
            const RECT origin = ScreenRect(window);
            std::size_t index = 0;
            for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
                ASSERT_LT(index, dialogTemplate.items.size()) << c.what << ": more controls than items";
                const res::DialogItem& item = dialogTemplate.items[index];
                const std::string what = std::string(c.what) + ", control " + std::to_string(index + 1);
                const RECT at = ScreenRect(child);
                EXPECT_EQ(at.left - origin.left, MulDiv(item.x, baseX, 4)) << what << " x";
                EXPECT_EQ(at.top - origin.top, MulDiv(item.y, baseY, 8)) << what << " y";
                char className[32] = {};
                ::GetClassNameA(child, className, sizeof className);
                const bool icon = (item.style & 0x1F) == 0x3 && std::string(className) == "Static";
                if (icon) {
                    // An icon control takes the icon's size.
                    EXPECT_EQ(at.right - at.left, ::GetSystemMetrics(SM_CXICON)) << what;
                    EXPECT_EQ(at.bottom - at.top, ::GetSystemMetrics(SM_CYICON)) << what;
                    continue;
                }
                EXPECT_EQ(at.right - at.left, MulDiv(item.cx, baseX, 4)) << what << " width";
                if (std::string(className) == "ComboBox") {
                    // The template's height is the dropped list's; the box is one line high.
                    EXPECT_GT(at.bottom - at.top, baseY) << what;
                    EXPECT_LT(at.bottom - at.top, 2 * baseY) << what;
                } else {
                    EXPECT_EQ(at.bottom - at.top, MulDiv(item.cy, baseY, 8)) << what << " height";
                }
            }
            EXPECT_EQ(index, dialogTemplate.items.size()) << c.what << ": fewer controls than items";
            ::EndDialog(window, IDOK);
        }});
        EXPECT_EQ(RunSteps(c.what, *dialog, steps, kGapMs, [&] { return HasKeyboard(dialog->m_hWnd); }), IDOK)
            << c.what;
    }
}

// At 96 dpi the main dialog and its controls are where Brisquel.exe puts them under Wine (base
// units 7 and 13 from its "MS Shell Dlg" at 8 points: a 266 x 218 client area), within 2 pixels.
TEST_F(NativeDialog, MainDialogMatchesTheWindowsProgramAt96Dpi)
{
    struct Case {
        int id;        // 0: the dialog itself; -1: the static text
        RECT windows;  // left, top, right, bottom in the client area
    };
    const Case cases[] = {
        {0, {0, 0, 266, 218}},
        {-1, {12, 11, 37, 24}},
        {IDC_PORT, {12, 28, 220, 49}},
        {IDC_NIKON_IR, {12, 80, 154, 96}},
        {IDC_PRESS, {12, 184, 100, 207}},
        {IDC_RELEASE, {166, 184, 254, 207}},
        {IDC_OPEN_PORT, {12, 117, 100, 140}},
        {IDC_CLOSE_PORT, {166, 119, 254, 142}},
    };
    CBrisquelDlg dlg;
    const std::vector<Step> steps({[&] {
        const RECT origin = ScreenRect(dlg.m_hWnd);
        for (const Case& c : cases) {
            HWND control = c.id == 0    ? dlg.m_hWnd
                           : c.id == -1 ? ::GetWindow(dlg.m_hWnd, GW_CHILD)
                                        : ::GetDlgItem(dlg.m_hWnd, c.id);
            ASSERT_NE(control, nullptr) << "control " << c.id;
            const RECT at = ScreenRect(control);
            const LONG here[4] = {at.left - origin.left, at.top - origin.top, at.right - origin.left,
                                  at.bottom - origin.top};
            const LONG windows[4] = {c.windows.left, c.windows.top, c.windows.right, c.windows.bottom};
            for (int edge = 0; edge < 4; ++edge)
                EXPECT_LE(std::abs(here[edge] - windows[edge]), 2)
                    << "control " << c.id << ", edge " << edge << ": " << here[edge] << " here, " << windows[edge]
                    << " on Windows";
        }
        ::EndDialog(dlg.m_hWnd, IDOK);
    }});
    EXPECT_EQ(RunSteps("main dialog at 96 dpi", dlg, steps, kGapMs, [&] { return HasKeyboard(dlg.m_hWnd); }), IDOK);
}

// The list shows the entries as written: "NIPR/LPT1" is one entry, after LPT1, and picking from
// the list, by key or by click, puts the entry's text in the field.
TEST_F(NativeDialog, ListShowsEveryEntryAsWritten)
{
    CBrisquelDlg dlg;
    HWND combo = nullptr;
    ::Window window = 0;
    RECT box{};  // the combo box, from the dialog's corner
    ThreadClick click;
    auto clickArrow = [&] { click.InDialog(window, box.right - 6, (box.top + box.bottom) / 2); };
    auto dropped = [&] { return ::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE; };
    const std::vector<Step> steps({
        [&] {
            window = FocusWindow();
            combo = ::GetDlgItem(dlg.m_hWnd, IDC_PORT);
            const RECT dialog = ScreenRect(dlg.m_hWnd), field = ScreenRect(combo);
            box = RECT{field.left - dialog.left, field.top - dialog.top, field.right - dialog.left,
                       field.bottom - dialog.top};
            clickArrow();
        },
        When([&] { return click.Landed(dropped); },
             [&] {
                 EXPECT_EQ(click.Problem(), "") << "the click on the arrow";
                 EXPECT_TRUE(::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
                     << "a click on the arrow did not drop the list";
                 Xdo("key End Return");
             }),
        [&] {
            EXPECT_EQ(WindowText(combo), "NIPR/LPT1") << "the last entry";
            EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 17);
            EXPECT_FALSE(::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the list stayed open";
            Xdo("key Up");
        },
        [&] {
            EXPECT_EQ(WindowText(combo), "LPT1") << "the entry before the last";
            clickArrow();
        },
        When([&] { return click.Landed(dropped); },
             [&] {
                 EXPECT_EQ(click.Problem(), "") << "the second click on the arrow";
                 click.InPopupOf(window, box.left + 10, box.bottom + 6);
             }),
        When([&] { return click.Landed([&] { return !dropped(); }); },
             [&] {
                 EXPECT_EQ(click.Problem(), "") << "the click on the list";
                 EXPECT_EQ(WindowText(combo), "Com1") << "a click on the list's first line";
                 EXPECT_FALSE(dropped());
                 ::EndDialog(dlg.m_hWnd, IDOK);
             }),
    });
    EXPECT_EQ(RunSteps("the list's entries", dlg, steps, kGapMs, [&] { return HasKeyboard(dlg.m_hWnd); }), IDOK);
}

// Tab walks the tab stops in template order and back; Space and Enter click the focused button,
// which does not end the dialog.
TEST_F(NativeDialog, KeyboardFollowsTheTabOrderAndClicksButtons)
{
    CBrisquelDlg dlg;
    std::vector<int> seen;
    auto focusedId = [] {
        HWND focus = ::GetFocus();
        char className[32] = {};
        ::GetClassNameA(focus, className, sizeof className);
        return std::string(className) == "Edit" ? ::GetDlgCtrlID(::GetParent(focus)) : ::GetDlgCtrlID(focus);
    };
    std::vector<Step> list;
    for (int i = 0; i < 6; ++i)
        list.push_back([&] {
            seen.push_back(focusedId());
            Xdo("key Tab");
        });
    list.push_back([&] {
        seen.push_back(focusedId());
        Xdo("key shift+Tab");
    });
    list.push_back([&] {
        EXPECT_EQ(focusedId(), IDC_CLOSE_PORT) << "Shift+Tab from the first stop goes to the last";
        Xdo("key Tab Tab Tab");  // to Press
    });
    list.push_back([&] {
        ASSERT_EQ(focusedId(), IDC_PRESS);
        comm_fake::ForgetCalls();
        Xdo("key space");
    });
    list.push_back([&] {
        EXPECT_EQ(
            comm_fake::Describe(comm_fake::calls()),
            (std::vector<std::string>{"EscapeCommFunction(INVALID, SETRTS)", "EscapeCommFunction(INVALID, SETDTR)"}))
            << "Space on Press";
        comm_fake::ForgetCalls();
        Xdo("key Tab Return");  // Enter on Release
    });
    list.push_back([&] {
        EXPECT_EQ(
            comm_fake::Describe(comm_fake::calls()),
            (std::vector<std::string>{"EscapeCommFunction(INVALID, CLRRTS)", "EscapeCommFunction(INVALID, CLRDTR)"}))
            << "Enter on Release";
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd)) << "Enter on a push button ended the dialog";
        ::EndDialog(dlg.m_hWnd, IDOK);
    });
    EXPECT_EQ(RunSteps("the tab order", dlg, list, 300, [&] { return HasKeyboard(dlg.m_hWnd); }), IDOK);
    const std::vector<int> order = {IDC_PORT,      IDC_NIKON_IR,   IDC_PRESS, IDC_RELEASE,
                                    IDC_OPEN_PORT, IDC_CLOSE_PORT, IDC_PORT};
    EXPECT_EQ(seen, order) << "the focus after each Tab";
}

// A click gives a push button the keyboard focus: Enter then clicks it again, where from the device
// field it would end the dialog.
TEST_F(NativeDialog, AClickedButtonTakesTheKeyboard)
{
    CBrisquelDlg dlg;
    const std::vector<std::string> press = {"EscapeCommFunction(INVALID, SETRTS)",
                                            "EscapeCommFunction(INVALID, SETDTR)"};
    ThreadClick click;
    const std::vector<Step> steps({
        [&] {
            // The button's middle, from the dialog's corner.
            const RECT dialog = ScreenRect(dlg.m_hWnd);
            const RECT button = ScreenRect(::GetDlgItem(dlg.m_hWnd, IDC_PRESS));
            comm_fake::ForgetCalls();
            click.InDialog(FocusWindow(), (button.left + button.right) / 2 - dialog.left,
                           (button.top + button.bottom) / 2 - dialog.top);
        },
        When([&] { return click.Landed([] { return !comm_fake::calls().empty(); }); },
             [&] { EXPECT_EQ(click.Problem(), "") << "the click on Press"; }),
        [&] {
            EXPECT_EQ(comm_fake::Describe(comm_fake::calls()), press) << "the click on Press";
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDC_PRESS)) << "the focus after the click";
            comm_fake::ForgetCalls();
            Xdo("key Return");
        },
        [&] {
            EXPECT_EQ(comm_fake::Describe(comm_fake::calls()), press) << "Enter after the click";
            Dismiss(dlg.m_hWnd);
        },
    });
    EXPECT_EQ(RunSteps("a click on Press, then Enter", dlg, steps, kGapMs, [&] { return HasKeyboard(dlg.m_hWnd); }),
              kDismissed)
        << "Enter ended the dialog";
}

// Whether a window manager runs on the display (it keeps Alt+Space for its own menu).
bool UnderWindowManager()
{
    const char* wm = std::getenv("BRISQUEL_WM");
    return wm != nullptr && *wm != '\0' && std::string(wm) != "none";
}

// The system menu of the dialog's own, opened by Shift+F10, the Menu key, Alt+Space (where no
// window manager takes it) or a right-click on the background: its About entry opens the About
// box with the main dialog disabled, its Close entry and Alt+F4 end the dialog with IDCANCEL.
TEST_F(NativeDialog, SystemMenuOpensFromTheKeyboardAndTheBackground)
{
    struct Case {
        const char* what;
        const char* open;  // the keys that open the menu; none: a right-click on the background
        const char* pick;  // the key sent once the menu is on the display; none: no menu
        bool opensAbout;
    };
    const Case cases[] = {
        {"Alt+Space, A", "alt+space", "a", true},
        {"Shift+F10, A", "shift+F10", "a", true},
        {"Menu, A", "Menu", "a", true},
        {"right-click, A", nullptr, "a", true},
        {"Alt+Space, C", "alt+space", "c", false},
        {"Shift+F10, C", "shift+F10", "c", false},
        {"Alt+F4", "alt+F4", nullptr, false},
    };
    for (const Case& c : cases) {
        if (UnderWindowManager() && std::string(c.what).rfind("Alt+Space", 0) == 0)
            continue;
        CBrisquelDlg dlg;
        CWinApp app;  // the About box is owned by the application's main window
        app.m_pMainWnd = &dlg;
        HWND about = nullptr;
        bool ownerDisabled = false;
        // The input runs on a thread of its own, so that the dialog's loop handles each part
        // while the thread waits, on the display, for what the next part needs: the pointer over
        // the background before the click, the menu mapped before the key that picks from it
        // (sent before, the key would reach the dialog instead).
        std::thread input;
        std::atomic<bool> sent{false};
        std::string problem;  // written by the thread before `sent`
        std::chrono::steady_clock::time_point sentAt;
        std::vector<Step> list = {[&] {
            const ::Window focus = FocusWindow();
            const RECT seen = ScreenRect(dlg.m_hWnd);
            input = std::thread([&c, &problem, &sent, focus, seen] {
                Observer display;
                if (!display.Open()) {
                    problem = "no connection to the display";
                } else if (c.open != nullptr) {
                    Xdo(std::string("key ") + c.open);
                } else {
                    // A point of the background, left of the buttons, between their rows: where
                    // the server has the dialog, which a manager may have moved since the
                    // program last heard.
                    const RECT r = display.Place(focus);
                    problem = ClickWhenThere(display, focus, focus, 4, (r.bottom - r.top) * 100 / 134, 3);
                    if (!problem.empty())
                        problem += " (the dialog was at " + std::to_string(r.left) + "," + std::to_string(r.top) +
                                   "; the program saw " + std::to_string(seen.left) + "," + std::to_string(seen.top) +
                                   ")";
                }
                if (problem.empty() && c.pick != nullptr) {
                    if (WaitFor([&] { return display.PopupMappedBy(focus); }, kWithinSeconds))
                        Xdo(std::string("key ") + c.pick);
                    else
                        problem = "no menu came on the display";
                }
                sent = true;
            });
        }};
        if (c.opensAbout) {
            list.push_back(When(
                [&] {
                    if (!sent)
                        return false;
                    if (sentAt == std::chrono::steady_clock::time_point{})
                        sentAt = std::chrono::steady_clock::now();
                    return ::FindWindowA(nullptr, "About Brisquel") != nullptr ||
                           std::chrono::steady_clock::now() - sentAt > std::chrono::seconds(kWithinSeconds);
                },
                [&] {
                    about = ::FindWindowA(nullptr, "About Brisquel");
                    ownerDisabled = !::IsWindowEnabled(dlg.m_hWnd);
                    if (about != nullptr)
                        ::EndDialog(about, IDOK);
                }));
            list.push_back([&] { ::EndDialog(dlg.m_hWnd, IDOK); });
        }
        const INT_PTR result = RunSteps(c.what, dlg, list, 800, [&] { return HasKeyboard(dlg.m_hWnd); });
        if (input.joinable())
            input.join();
        EXPECT_EQ(problem, "") << c.what;
        if (c.opensAbout) {
            EXPECT_NE(about, nullptr) << c.what << ": no About box";
            EXPECT_TRUE(ownerDisabled) << c.what << ": the main dialog stayed enabled under the About box";
            EXPECT_EQ(result, IDOK) << c.what;
        } else {
            EXPECT_EQ(result, IDCANCEL) << c.what;
        }
    }
}

// The list as a Windows list behaves: opening it highlights the entry the field's text begins;
// Enter, F4, Alt+Down and Alt+Up close it with the highlighted entry, Escape without.
TEST_F(NativeDialog, ListClosesWithOrWithoutTheHighlightedEntry)
{
    struct Case {
        const char* what;
        const char* typed;  // before the list opens
        const char* keys;   // while it is open
        const char* field;  // afterwards
    };
    const Case cases[] = {
        {"typed Com12, F4 F4", "Com12", "F4", "Com12"},
        {"typed com12, Alt+Down twice", "com12", "alt+Down", "Com12"},
        {"typed Com1, Down, Enter", "Com1", "Down Return", "Com2"},
        {"typed Com12, Down, F4", "Com12", "Down F4", "Com13"},
        {"typed Com12, Down, Alt+Up", "Com12", "Down alt+Up", "Com13"},
        {"typed Com12, Down, Escape", "Com12", "Down Escape", "Com12"},
        {"typed LPT, End, Tab", "LPT", "End Tab", "NIPR/LPT1"},
    };
    for (const Case& c : cases) {
        CBrisquelDlg dlg;
        HWND combo = nullptr;
        bool dropped = false;
        std::string after;
        const std::vector<Step> steps({
            [&] {
                combo = ::GetDlgItem(dlg.m_hWnd, IDC_PORT);
                Xdo(std::string("type --delay 20 ") + c.typed);
            },
            [&] { Xdo("key F4"); },
            [&] {
                dropped = ::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
                Xdo(std::string("key ") + c.keys);
            },
            [&] {
                after = WindowText(combo);
                EXPECT_FALSE(::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << c.what << ": the list stayed open";
                ::EndDialog(dlg.m_hWnd, IDOK);
            },
        });
        EXPECT_EQ(RunSteps(c.what, dlg, steps, kGapMs, [&] { return HasKeyboard(dlg.m_hWnd); }), IDOK) << c.what;
        EXPECT_TRUE(dropped) << c.what << ": F4 did not drop the list";
        EXPECT_EQ(after, c.field) << c.what;
    }
}

// Space clicks a push button once, when it is let go, however long it is held (the server
// repeats a held key).
TEST_F(NativeDialog, HeldSpaceClicksOnceOnRelease)
{
    CBrisquelDlg dlg;
    std::vector<std::string> whileHeld;
    const std::vector<Step> steps({
        [&] {
            ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_PRESS));
            comm_fake::ForgetCalls();
            Xdo("keydown space sleep 1.5");
        },
        [&] {
            whileHeld = comm_fake::Describe(comm_fake::calls());
            Xdo("keyup space");
        },
        [&] {
            EXPECT_TRUE(whileHeld.empty()) << "Press clicked while Space was still held";
            EXPECT_EQ(comm_fake::Describe(comm_fake::calls()),
                      (std::vector<std::string>{"EscapeCommFunction(INVALID, SETRTS)",
                                                "EscapeCommFunction(INVALID, SETDTR)"}))
                << "one click on the release";
            ::EndDialog(dlg.m_hWnd, IDOK);
        },
    });
    EXPECT_EQ(RunSteps("held Space", dlg, steps, kGapMs, [&] { return HasKeyboard(dlg.m_hWnd); }), IDOK);
}

// GetWindowTextA into a caller's buffer: the text cut to the buffer less its terminator, always
// terminated, the count without it, and not a byte past the buffer (each is allocated at exactly
// its size, so the sanitizing build sees a byte written past it).
TEST_F(NativeDialog, WindowTextsAreCutToTheCallersBuffer)
{
    CBrisquelDlg dlg;
    const std::vector<Step> steps({[&] {
        HWND field = ::GetDlgItem(dlg.m_hWnd, IDC_PORT);
        const std::string typed = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A601B2CK-if00-port0";
        ::SetWindowTextA(field, typed.c_str());
        struct Case {
            const char* what;
            HWND window;
            std::string text;
        };
        const Case cases[] = {{"the dialog's caption", dlg.m_hWnd, "Brisquel"}, {"the device field", field, typed}};
        for (const Case& c : cases) {
            const int length = static_cast<int>(c.text.size());
            for (int size : {1, 2, length - 1, length, length + 1, length + 8}) {
                const std::string what = std::string(c.what) + " into " + std::to_string(size) + " bytes";
                const std::string expected = c.text.substr(0, static_cast<std::size_t>(std::min(size - 1, length)));
                std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(size)]);
                std::fill_n(buffer.get(), size, '#');
                const int copied = ::GetWindowTextA(c.window, buffer.get(), size);
                EXPECT_EQ(copied, static_cast<int>(expected.size())) << what;
                ASSERT_LT(copied, size) << what << ": no room left for the terminator";
                EXPECT_EQ(std::string(buffer.get(), static_cast<std::size_t>(copied)), expected) << what;
                EXPECT_EQ(buffer[static_cast<std::size_t>(copied)], '\0') << what << ": not terminated";
            }
        }
        ::EndDialog(dlg.m_hWnd, IDOK);
    }});
    EXPECT_EQ(RunSteps("texts into short buffers", dlg, steps, kGapMs), IDOK);
}

}  // namespace
