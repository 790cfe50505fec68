/*
 * Copies a GLFW window's current contents from the X server into a tightly packed, top-down RGBA
 * buffer, and exposes the window's X id. Each grab asks the server for the size first, then
 * converts pixel by pixel using the image's own colour masks.
 */
#include "x11_grab.h"

// Xlib's macros collide with ordinary names, so it stays in this file.
#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace telvik::test {

namespace {

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    // Shifts mask and pixel together until the field sits at bit 0; a zero mask would loop
    // forever, hence the early return.
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    // Scales any field width to 0-255: mask 0xF800 with pixel 0x8000 becomes 16 * 255 / 31 = 131.
    return static_cast<std::uint8_t>((pixel & mask) * 255 / mask);
}

} // namespace

std::optional<RgbaImage> grab_x11_window(GLFWwindow *window) {
    Display *display = glfwGetX11Display();
    if (display == nullptr)
        return std::nullopt;
    const Window id = glfwGetX11Window(window);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes) == 0)
        return std::nullopt;
    XImage *image = XGetImage(display, id, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    RgbaImage out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.pixels.push_back(channel(p, image->red_mask));
            out.pixels.push_back(channel(p, image->green_mask));
            out.pixels.push_back(channel(p, image->blue_mask));
            // Alpha is always opaque, whatever the pixel's unused bits hold.
            out.pixels.push_back(255);
        }
    // Frees the structure and its pixel data.
    XDestroyImage(image);
    return out;
}

unsigned long x11_window_id(GLFWwindow *window) {
    return glfwGetX11Display() != nullptr ? glfwGetX11Window(window) : 0;
}

} // namespace telvik::test
