#pragma once

#include "app/rgba_image.h"

#include <optional>

struct GLFWwindow;

namespace telvik::test {

// What the X server shows of a window now: RGBA rows top to bottom, opaque. Nothing where the
// display is not X11.
std::optional<RgbaImage> grab_x11_window(GLFWwindow *window);

} // namespace telvik::test
