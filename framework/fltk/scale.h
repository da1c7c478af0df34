// The display's scale (Xft.dpi, else the screen's DPI) and lengths at that scale.
#pragma once

namespace fltk_backend {

// value * numerator / denominator, rounded to the nearest; -1 for a zero denominator.
int MulDivRound(int value, int numerator, int denominator);

// Xft.dpi from the resource manager string when it is set, else the screen's vertical DPI,
// else 96. Read once, when first asked.
int DisplayDpi();
// Parses the Xft.dpi entry of a resource manager string; 0 when it has none or a bad one.
int XftDpiOf(const char* resources);
// A length given for 96 dpi, at the display's scale.
int Scaled(int pixelsAt96);

}  // namespace fltk_backend
