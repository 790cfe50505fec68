#pragma once

#include <functional>

namespace telvik {

// Ending on SIGTERM, SIGINT, SIGHUP or a lost display as on the close button: the transmitter
// unkeyed, the port closed, the recording completed. One per process, made in main() before
// the window opens; it installs the handlers and a small thread that passes a request on.
//   - The first end signal only marks the request (end_requested()) and wakes the frame loop;
//     the window then closes the ordinary way. A second one, or a fatal signal (abort, a
//     crash), puts the serial ports at rest at once and ends the process.
//   - A lost display is reported by Xlib, which ends the process right after its handler: the
//     handler takes the client's last steps (EndHooks::display_lost), puts the ports at rest
//     and ends.
class OrderlyEnd {
public:
    OrderlyEnd();
    ~OrderlyEnd();
    OrderlyEnd(const OrderlyEnd &) = delete;
    OrderlyEnd &operator=(const OrderlyEnd &) = delete;

    // The end signal that arrived, or 0.
    static int requested();
    // After the window has closed on a signal: ends the process as that signal would have.
    static void finish();
};

struct EndHooks {
    std::function<void()> wake;         // from the watching thread, after an end signal
    std::function<void()> display_lost; // from the display's error handler, on the main thread
};

// Sets the hooks of the window's client (empty ones to remove them). While they are set, the
// display's handler must be in place: watch_display() puts it back where a toolkit replaced it
// (GTK installs its own, which ends the process at once, when its first dialog opens).
void set_end_hooks(EndHooks hooks);
void watch_display();

} // namespace telvik
