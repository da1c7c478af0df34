// Writes the images of the program's icon group as PNG files, one per size asked for, the most
// colourful image of each size: the install's hicolor theme icons come from the compiled .res.
// A size the group lacks is the pixel art scaled up by whole pixels (nearest neighbour), from the
// largest image whose size divides it (64 and 128 from 32, 96 from 48), else from the largest.
// Usage: icon_png RES-FILE GROUP-ID SIZE:OUT.png...
#include "resources/res/res.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const res::IconImage* Best(const std::vector<res::IconImage>& group, int size)
{
    const res::IconImage* best = nullptr;
    for (const res::IconImage& image : group)
        if (image.width == size && image.height == size && (best == nullptr || image.bitCount > best->bitCount))
            best = &image;
    return best;
}

// The group's image for `size`: its own, or one scaled up from the image that fits best.
std::optional<res::IconImage> ForSize(const std::vector<res::IconImage>& group, int size)
{
    if (const res::IconImage* own = Best(group, size))
        return *own;
    const res::IconImage* source = nullptr;
    bool sourceDivides = false;
    for (const res::IconImage& image : group) {
        if (image.width != image.height || image.width <= 0 || image.width > size)
            continue;
        const bool divides = size % image.width == 0;
        if (source == nullptr || (divides && !sourceDivides) ||
            (divides == sourceDivides && image.width > source->width)) {
            source = Best(group, image.width);
            sourceDivides = divides;
        }
    }
    if (source == nullptr)
        return std::nullopt;
    res::IconImage scaled = *source;
    scaled.width = scaled.height = size;
    scaled.argb.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            scaled.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
                source->argb[static_cast<std::size_t>(y * source->height / size) *
                                 static_cast<std::size_t>(source->width) +
                             static_cast<std::size_t>(x * source->width / size)];
    return scaled;
}

bool WritePng(const res::IconImage& image, const std::string& path)
{
    std::vector<png_byte> rgba;
    rgba.reserve(image.argb.size() * 4);
    for (std::uint32_t pixel : image.argb)
        for (int shift : {16, 8, 0, 24})
            rgba.push_back(static_cast<png_byte>(pixel >> shift));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: icon_png RES-FILE GROUP-ID SIZE:OUT.png...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto file = res::ResourceFile::Parse({bytes.data(), bytes.size()});
    if (!file) {
        std::fprintf(stderr, "icon_png: %s is not a well-formed .res\n", argv[1]);
        return 1;
    }
    const std::vector<res::IconImage> group = res::LoadIconGroup(*file, static_cast<WORD>(std::atoi(argv[2])));
    for (int i = 3; i < argc; ++i) {
        const std::string request = argv[i];
        const std::size_t colon = request.find(':');
        const int size = std::atoi(request.substr(0, colon).c_str());
        const std::optional<res::IconImage> image = colon != std::string::npos ? ForSize(group, size) : std::nullopt;
        if (!image || !WritePng(*image, request.substr(colon + 1))) {
            std::fprintf(stderr, "icon_png: no %d-pixel image of group %s written to %s\n", size, argv[2],
                         colon != std::string::npos ? request.substr(colon + 1).c_str() : "?");
            return 1;
        }
    }
    return 0;
}
