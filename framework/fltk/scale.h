// The display's scale (Xft.dpi, else the screen's DPI or 96) and lengths at that scale.
#pragma once

namespace fltk_backend {

// value * numerator / denominator, rounded to the nearest; -1 for a zero denominator.
int MulDivRound(int value, int numerator, int denominator);

// The display's DPI, read once, when first asked: DpiOf the display's resource manager string
// and its screen.
int DisplayDpi();
// The DPI that a resource manager string and a screen's physical DPI per axis give: Xft.dpi
// (fractions rounded) when it is set, else the physical DPI where both axes agree within 5 %
// and lie from 40 to 600 dpi, else 96.
int DpiOf(const char* resources, float horizontal, float vertical);
// Parses the Xft.dpi entry of a resource manager string; 0 when it has none or a bad one.
int XftDpiOf(const char* resources);
// A length given for 96 dpi, at the display's scale.
int Scaled(int pixelsAt96);

}  // namespace fltk_backend
