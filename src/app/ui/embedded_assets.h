#pragma once

#include <cstdint>
#include <span>

namespace telvik::ui {

// Files carried inside the program, so that every machine draws the same letters and logo.
std::span<const std::uint8_t> sans_ttf();    // DejaVu Sans
std::span<const std::uint8_t> mono_ttf();    // DejaVu Sans Mono
std::span<const std::uint8_t> symbols_ttf(); // Symbola: the symbols and emoji of the texts
std::span<const std::uint8_t> logo_png();    // assets/logo.png

} // namespace telvik::ui
