#pragma once

#include <cstdint>
#include <vector>

namespace telvik {

// An 8-bit RGBA picture, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    bool operator==(const RgbaImage &) const = default;
};

} // namespace telvik
