// Icons on the toolkit: a group's images by size, converted to RGBA and scaled where needed.
#include "framework/fltk/icon.h"

#include <FL/Fl_RGB_Image.H>

#include <algorithm>
#include <cstdlib>
#include <utility>

// Picks, converts and keeps the images of an icon group. Best() matches a square size exactly, and
// EverySize() uses it to get one image per size. Drawable() falls back to the nearest width, turns
// the pixels into RGBA and stores the result under the size asked for, so a later call for that
// size returns the same image.
struct HICON__::Converted {
    int size;
    // Fl_RGB_Image points at these bytes without copying them, so they are declared before the
    // image and outlive it.
    std::vector<unsigned char> rgba;
    std::unique_ptr<Fl_RGB_Image> image;
};

HICON__::HICON__(std::vector<res::IconImage> group) : images(std::move(group)) {}
HICON__::~HICON__() = default;

const res::IconImage* HICON__::Best(int size) const
{
    const res::IconImage* best = nullptr;
    for (const res::IconImage& image : images)
        if (image.width == size && image.height == size && (best == nullptr || image.bitCount > best->bitCount))
            best = &image;
    return best;
}

std::vector<const res::IconImage*> HICON__::EverySize() const
{
    std::vector<int> sizes;
    for (const res::IconImage& image : images)
        if (image.width == image.height && std::find(sizes.begin(), sizes.end(), image.width) == sizes.end())
            sizes.push_back(image.width);
    // Sorting through reverse iterators puts the largest first: 16, 48, 32 becomes 48, 32, 16.
    std::sort(sizes.rbegin(), sizes.rend());
    std::vector<const res::IconImage*> out;
    for (int size : sizes)
        out.push_back(Best(size));
    return out;
}

Fl_RGB_Image* HICON__::Drawable(int size)
{
    for (auto& converted : m_converted)
        if (converted->size == size)
            return converted->image.get();
    const res::IconImage* source = Best(size);
    if (source == nullptr) {
        // The nearest size the group has.
        for (const res::IconImage& image : images)
            if (source == nullptr || std::abs(image.width - size) < std::abs(source->width - size))
                source = &image;
        // Another image of the same width may have more colours; the nearest one stays if Best()
        // finds no square match.
        if (source != nullptr)
            if (const res::IconImage* richest = Best(source->width))
                source = richest;
    }
    if (source == nullptr || source->width <= 0 || source->height <= 0)
        return nullptr;
    auto converted = std::make_unique<Converted>();
    converted->size = size;
    converted->rgba.reserve(source->argb.size() * 4);
    // From 0xAARRGGBB to bytes in R, G, B, A order: 0x80FF0000 becomes FF 00 00 80.
    for (std::uint32_t pixel : source->argb) {
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 16));
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 8));
        converted->rgba.push_back(static_cast<unsigned char>(pixel));
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 24));
    }
    converted->image = std::make_unique<Fl_RGB_Image>(converted->rgba.data(), source->width, source->height, 4);
    if (source->width != size || source->height != size) {
        // The nearest image, stretched to the size asked for, as DrawIcon stretches it.
        Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
        // The copy has pixels of its own, so reset() can delete the unscaled image.
        auto* scaled = static_cast<Fl_RGB_Image*>(converted->image->copy(size, size));
        converted->image.reset(scaled);
    }
    m_converted.push_back(std::move(converted));
    return m_converted.back()->image.get();
}
