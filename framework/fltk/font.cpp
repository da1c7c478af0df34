// Fonts, text measures and dialog units: a template's font on the toolkit, its base units.
#include "framework/fltk/font.h"

#include "framework/fltk/scale.h"
#include "framework/fltk/winapi.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <cmath>

namespace fltk_backend {
namespace {

const char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

int DialogFont::XPixels(int units) const { return MulDivRound(units, avgWidth, 4); }

int DialogFont::YPixels(int units) const { return MulDivRound(units, height, 8); }

DialogFont FontFor(const res::DialogTemplate& dialogTemplate)
{
    DialogFont font;
    const int dpi = DisplayDpi();
    // "MS Shell Dlg" and every other face: the toolkit's sans-serif.
    const bool setFont = (dialogTemplate.style & DS_SETFONT) != 0;
    const int points = setFont && dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8;
    font.face = FL_HELVETICA;
    if (setFont && dialogTemplate.weight >= 600)
        font.face |= FL_BOLD;
    if (setFont && dialogTemplate.italic)
        font.face |= FL_ITALIC;
    font.size = MulDivRound(points, dpi, 72);
    // The base units as Windows takes them from a font: the average width of the 52 letters,
    // (extent / 26 + 1) / 2, and the height, ascent and descent each rounded at the font's size.
    // The toolkit rounds both up, which makes a dialog unit a pixel taller than Windows' at 8
    // points; the ratios come from the face at a size where rounding does not matter.
    constexpr int kMeasureSize = 1000;
    fl_font(static_cast<Fl_Font>(font.face), kMeasureSize);
    const double descent = fl_descent();
    const double ascent = fl_height() - descent;
    fl_font(static_cast<Fl_Font>(font.face), font.size);
    const int extent = static_cast<int>(std::lround(fl_width(kAverageWidthSample)));
    font.avgWidth = (extent / 26 + 1) / 2;
    font.height = static_cast<int>(std::lround(ascent * font.size / kMeasureSize) +
                                   std::lround(descent * font.size / kMeasureSize));
    if (font.avgWidth <= 0)
        font.avgWidth = 1;
    if (font.height <= 0)
        font.height = 1;
    return font;
}

}  // namespace fltk_backend
