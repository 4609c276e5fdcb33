#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvi::sandbox {

// An 8-bit RGB picture, row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3

    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    void set(int x, int y, std::uint32_t rgb) {
        auto at = (static_cast<std::size_t>(y) * width + x) * 3;
        pixels[at] = static_cast<std::uint8_t>(rgb >> 16);
        pixels[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
        pixels[at + 2] = static_cast<std::uint8_t>(rgb);
    }
};

// How hard the pixels are packed: fast for pictures drawn at each request, smallest for one kept.
enum class PngPacking { fast, smallest };

// The picture as a PNG file.
std::string encodePng(const RgbImage& image, PngPacking packing = PngPacking::fast);

}  // namespace quorvi::sandbox
