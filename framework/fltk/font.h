// The dialog font and dialog units: a template's font as the toolkit's, pixels per unit from it.
#pragma once

#include "resources/res/res.h"

namespace fltk_backend {

// Pixels per dialog unit come from the dialog font's average character width and height.
struct DialogFont {
    int face = 0;   // an Fl_Font
    int size = 11;  // pixels
    int avgWidth = 6;
    int height = 13;
    int XPixels(int units) const;
    int YPixels(int units) const;
};

// The font a dialog template asks for, measured as Windows measures its base units.
DialogFont FontFor(const res::DialogTemplate& dialogTemplate);

}  // namespace fltk_backend
