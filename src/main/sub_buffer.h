#pragma once

#include "main/damage.h"

#include <vector>

struct GLFWwindow;

namespace telvik {

// Puts rectangles of the back buffer on screen without a swap, where the driver offers it
// (GLX_MESA_copy_sub_buffer, as software renderers do): a frame that changed a little then
// sends the X server only that little. Only for a back buffer that keeps its picture.
class SubBufferCopy {
public:
    explicit SubBufferCopy(GLFWwindow *window);
    bool available() const { return copy_ != nullptr; }
    // `rects` in framebuffer pixels, rows counted from the top.
    void copy(const std::vector<PixelRect> &rects, int fb_height) const;

private:
    GLFWwindow *window_;
    void (*copy_)(void *, unsigned long, int, int, int, int) = nullptr;
};

} // namespace telvik
