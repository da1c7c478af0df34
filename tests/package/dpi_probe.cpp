// Run in Brisquel.exe's Wine session: how its main dialog is laid out, in the screen's own pixels
// (this probe is DPI-aware itself, through its manifest), and how large each control's text is in
// the dialog's font (8-point MS Shell Dlg) at the screen's DPI.
//   dpi_probe TITLE           -> "dpi N", "client W H", then per control
//                                "id left top right bottom textwidth textheight class"
//   dpi_probe --manifest EXE  -> the manifest EXE starts with, as stored in it
#include <windows.h>

#include <cstdio>

namespace {

int PrintManifest(const char* exe)
{
    HMODULE module = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC resource = module != nullptr ? FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;
    HGLOBAL data = resource != nullptr ? LoadResource(module, resource) : nullptr;
    if (data == nullptr) {
        std::fprintf(stderr, "no manifest resource in %s\n", exe);
        return 1;
    }
    std::fwrite(LockResource(data), 1, SizeofResource(module, resource), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && lstrcmpA(argv[1], "--manifest") == 0)
        return PrintManifest(argv[2]);
    const char* title = argc > 1 ? argv[1] : "Brisquel";
    HWND dialog = nullptr;
    for (int tries = 0; tries < 100 && dialog == nullptr; ++tries) {
        dialog = FindWindowA(nullptr, title);
        if (dialog == nullptr)
            Sleep(100);
    }
    if (dialog == nullptr) {
        std::fprintf(stderr, "no window \"%s\"\n", title);
        return 1;
    }
    RECT client{};
    GetClientRect(dialog, &client);
    HDC dc = GetDC(dialog);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    std::printf("dpi %d\nclient %ld %ld\n", dpi, client.right, client.bottom);
    // The dialog's own font handle belongs to its process; the same font, made here.
    HFONT font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Shell Dlg");
    HGDIOBJ previous = SelectObject(dc, font);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
        char text[256] = "";
        GetWindowTextA(child, text, sizeof text);
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
        char className[64] = "";
        GetClassNameA(child, className, sizeof className);
        std::printf("%d %ld %ld %ld %ld %ld %ld %s\n", GetDlgCtrlID(child), rect.left, rect.top, rect.right,
                    rect.bottom, extent.cx, extent.cy, className);
    }
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(dialog, dc);
    return 0;
}
