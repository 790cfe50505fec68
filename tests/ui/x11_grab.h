#pragma once

#include "app/rgba_image.h"

#include <optional>

struct GLFWwindow;

namespace telvik::test {

// What the X server shows of a window now: RGBA rows top to bottom, opaque. Nothing where the
// display is not X11.
std::optional<RgbaImage> grab_x11_window(GLFWwindow *window);

// The X window's id, for tools run beside the test (0 where the display is not X11).
unsigned long x11_window_id(GLFWwindow *window);

} // namespace telvik::test
