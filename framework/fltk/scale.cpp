// The display's scale (Xft.dpi, else the screen's DPI or 96) and the system metrics that follow it.
#include "framework/fltk/scale.h"

#include "framework/fltk/display.h"
#include "framework/fltk/winapi.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fltk_backend {

int MulDivRound(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

int XftDpiOf(const char* resources)
{
    if (resources == nullptr)
        return 0;
    static const char kName[] = "Xft.dpi:";
    for (const char* line = resources; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (length > sizeof kName - 1 && std::strncmp(line, kName, sizeof kName - 1) == 0) {
            const std::string value(line + sizeof kName - 1, length - (sizeof kName - 1));
            char* rest = nullptr;
            const double dpi = std::strtod(value.c_str(), &rest);
            while (rest != nullptr && (*rest == ' ' || *rest == '\t'))
                ++rest;
            // Desktops write whole or fractional values; anything else is not a setting.
            if (rest != nullptr && *rest == '\0' && rest != value.c_str() && dpi >= 24 && dpi <= 960)
                return static_cast<int>(std::lround(dpi));
            return 0;
        }
        line += length + (end != nullptr ? 1 : 0);
    }
    return 0;
}

int DpiOf(const char* resources, float horizontal, float vertical)
{
    if (const int xft = XftDpiOf(resources); xft > 0)
        return xft;
    // No logical DPI announced: the screen's physical one only where it describes square pixels
    // (both axes within 5 %, what whole millimetres leave of one DPI) that a real screen can
    // have: from a large television's 40 dpi to a phone panel's 600. A size in millimetres that
    // does not fit the pixels (as outputs under Xwayland report), or a made-up one (Weston's
    // headless output says a millimetre a pixel: 25.4 dpi), says nothing, and 96 it is, as GTK
    // and Qt 6 take.
    constexpr float kAgreement = 0.05f;
    constexpr float kLowest = 40, kHighest = 600;
    const bool square = std::fabs(horizontal - vertical) <= kAgreement * std::max(horizontal, vertical);
    const float dpi = (horizontal + vertical) / 2;
    if (square && horizontal >= kLowest && vertical >= kLowest && horizontal <= kHighest && vertical <= kHighest)
        return static_cast<int>(std::lround(dpi));
    return 96;
}

int DisplayDpi()
{
    static const int dpi = [] {
        if (!EnsureDisplay())
            return 96;
        float horizontal = 0, vertical = 0;
        Fl::screen_dpi(horizontal, vertical, 0);
        return DpiOf(XResourceManagerString(fl_display), horizontal, vertical);
    }();
    return dpi;
}

int Scaled(int pixelsAt96) { return MulDivRound(pixelsAt96, DisplayDpi(), 96); }

}  // namespace fltk_backend

int GetSystemMetrics(int index)
{
    using namespace fltk_backend;
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        if (!EnsureDisplay())
            return 0;
        int x = 0, y = 0, w = 0, h = 0;
        Fl::screen_xywh(x, y, w, h, 0);
        return index == SM_CXSCREEN ? w : h;
    }
    // Icon sizes follow the display's scale, as Windows' do with its DPI.
    case SM_CXICON:
    case SM_CYICON:
        return Scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return Scaled(16);
    default:
        return 0;
    }
}
