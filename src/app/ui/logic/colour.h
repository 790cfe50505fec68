#pragma once

#include "spectrum/spectrum.h"

#include <cstdint>

namespace telvik::ui {

// A colour packed as the toolkit packs it (red in the lowest byte, alpha in the highest), so
// the logic hands the drawing colours it can use as they are.
constexpr std::uint32_t packed(const Rgba &c) {
    return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
           static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
}

// Warnings (a duplicate, a failed hand-off to the logger, a sound card or rig that failed): the
// one orange of the window.
inline constexpr Rgba WARNING_RGBA{255, 140, 90, 255};

} // namespace telvik::ui
