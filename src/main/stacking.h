#pragma once

struct GLFWwindow;

namespace telvik {

// Asks the window manager to keep a window below the others. Call before the window is first
// shown (the state is read when it is mapped); a no-op where the display is not X11.
void keep_below_before_map(GLFWwindow *window);
// Lowers a shown window to the bottom of the stack, for managers that ignore the state above.
void lower_window(GLFWwindow *window);

} // namespace telvik
