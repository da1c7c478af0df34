// A helper run in the program's Wine session: prints where a dialog's controls are on the screen,
// so the end-to-end driver can click them with real pointer events.
//   brisquel_probe <X window id>  ->  "window l t r b", "close x y" (the caption's close button),
//                                     then one line per control: "id l t r b class"
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Search {
    unsigned long xWindow;
    HWND found;
};

// Wine keeps the X window of each top-level window in this property.
BOOL CALLBACK MatchXWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    const auto xWindow = reinterpret_cast<unsigned long>(GetPropA(window, "__wine_x11_whole_window"));
    if (xWindow == search->xWindow) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

void PrintControl(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    std::printf("%d %ld %ld %ld %ld %s\n", GetDlgCtrlID(window), rect.left, rect.top, rect.right, rect.bottom,
                className);
}

// The window itself says where its close button is: the first point of the caption, from the
// right, that it reports as HTCLOSE.
void PrintCloseButton(HWND window, const RECT& rect)
{
    for (LONG y = rect.top; y < rect.top + 40 && y < rect.bottom; ++y) {
        for (LONG x = rect.right - 1; x > rect.right - 60 && x > rect.left; --x) {
            const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == HTCLOSE) {
                std::printf("close %ld %ld\n", x - 4, y + 4);
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisquel_probe <X window id>\n");
        return 2;
    }
    Search search{std::strtoul(argv[1], nullptr, 0), nullptr};
    EnumWindows(&MatchXWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fprintf(stderr, "no window for X window %s\n", argv[1]);
        return 1;
    }
    RECT rect{};
    GetWindowRect(search.found, &rect);
    std::printf("window %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    PrintCloseButton(search.found, rect);
    for (HWND child = GetWindow(search.found, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        PrintControl(child);
    return 0;
}
