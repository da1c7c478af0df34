// An icon behind an HICON: the whole group of images, and each size ready for the toolkit to draw.
#pragma once

#include "resources/res/res.h"

#include <memory>
#include <vector>

class Fl_RGB_Image;

// An icon group, kept whole so that every size can go to the window manager.
struct HICON__ {
    explicit HICON__(std::vector<res::IconImage> images);
    ~HICON__();
    HICON__(const HICON__&) = delete;
    HICON__& operator=(const HICON__&) = delete;

    // The image of this size with the most colours, nullptr if the group has none this size.
    const res::IconImage* Best(int size) const;
    // The image of this size (or the nearest) ready to draw; owned by the icon.
    Fl_RGB_Image* Drawable(int size);
    // One image per size present, the most colourful of each, largest first.
    std::vector<const res::IconImage*> EverySize() const;

    std::vector<res::IconImage> images;

private:
    struct Converted;
    std::vector<std::unique_ptr<Converted>> m_converted;
};
