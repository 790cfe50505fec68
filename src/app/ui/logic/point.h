#pragma once

namespace telvik::ui {

// A position in the window's drawing coordinates (pixels, y downwards).
struct Point {
    float x = 0, y = 0;
    bool operator==(const Point &) const = default;
};

} // namespace telvik::ui
