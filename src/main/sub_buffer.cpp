/*
 * Looks up the GLX call that copies parts of the back buffer to the window, and uses it for each
 * changed rectangle. Where the lookup stops early the pointer stays null and copy() does nothing.
 */
#include "main/sub_buffer.h"

// Xlib's and GLX's macros (None, Status…) collide with ordinary names, so they stay in this file.
#ifdef TELVIK_HAVE_X11
#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GL/glx.h>
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <cstring>
#endif

namespace telvik {

SubBufferCopy::SubBufferCopy([[maybe_unused]] GLFWwindow *window) : window_(window) {
#ifdef TELVIK_HAVE_X11
    Display *display = glfwGetX11Display();
    if (display == nullptr || glfwGetGLXWindow(window) == 0)
        return;
    // The extension list is asked first because GLX may return a non-null address even for a
    // function the driver does not support.
    const char *extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr)
        return;
    copy_ = reinterpret_cast<void (*)(void *, unsigned long, int, int, int, int)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXCopySubBufferMESA")));
#endif
}

void SubBufferCopy::copy([[maybe_unused]] const std::vector<PixelRect> &rects,
                         [[maybe_unused]] int fb_height) const {
#ifdef TELVIK_HAVE_X11
    if (copy_ == nullptr)
        return;
    Display *display = glfwGetX11Display();
    const GLXWindow drawable = glfwGetGLXWindow(window_);
    // GLX counts rows from the bottom: with a height of 600, rows 10 to 30 start at y = 570 and
    // are 20 high.
    for (const PixelRect &r : rects)
        copy_(display, drawable, r.x0, fb_height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
#endif
}

} // namespace telvik
