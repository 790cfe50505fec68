#pragma once

#include "app/rgba_image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace telvik::ui {

// The program's logo, decoded from the PNG carried in the program (128 x 128); nothing when it
// cannot be decoded.
std::optional<RgbaImage> logo_rgba();

// A PNG file's pixels as 8-bit RGBA, rows top to bottom; nothing for anything else.
std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes);

} // namespace telvik::ui
