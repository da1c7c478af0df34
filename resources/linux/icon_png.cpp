// Writes the images of the program's icon group as PNG files, one per size asked for, the most
// colourful image of each size: the install's hicolor theme icons come from the compiled .res.
// Usage: icon_png RES-FILE GROUP-ID SIZE:OUT.png...
#include "framework/fltk/res.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
        const res::IconImage* image = colon != std::string::npos ? Best(group, size) : nullptr;
        if (image == nullptr || !WritePng(*image, request.substr(colon + 1))) {
            std::fprintf(stderr, "icon_png: no %d-pixel image of group %s written to %s\n", size, argv[2],
                         colon != std::string::npos ? request.substr(colon + 1).c_str() : "?");
            return 1;
        }
    }
    return 0;
}
