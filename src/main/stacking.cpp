/*
 * Places a window at the bottom of the X11 stack, by a state property written before it is shown
 * or by a direct request afterwards.
 */
#include "main/stacking.h"

// Xlib's macros (KeyPress, Window, None…) collide with ordinary names, so it stays in this file.
#ifdef TELVIK_HAVE_X11
#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace telvik {

void keep_below_before_map([[maybe_unused]] GLFWwindow *window) {
#ifdef TELVIK_HAVE_X11
    Display *display = glfwGetX11Display();
    if (display == nullptr)
        return;
    Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
    // Format 32 makes Xlib read the data as longs, which is what an Atom is. Replacing drops any
    // other state already in the property.
    XChangeProperty(display, glfwGetX11Window(window), XInternAtom(display, "_NET_WM_STATE", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&below), 1);
    // Xlib queues requests; the flush sends them now.
    XFlush(display);
#endif
}

void lower_window([[maybe_unused]] GLFWwindow *window) {
#ifdef TELVIK_HAVE_X11
    if (Display *display = glfwGetX11Display(); display != nullptr) {
        XLowerWindow(display, glfwGetX11Window(window));
        XFlush(display);
    }
#endif
}

} // namespace telvik
