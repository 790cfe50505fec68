#include "app/ui/panels.h"

// F1 to F8, Escape and F12 work wherever the keyboard focus is.
namespace telvik::ui {

void keys(RttyApp &app, UiState &, const FrameInput &input) {
    for (int n = 1; n <= 8; ++n)
        if (input.pressed(key_f(n)))
            app.run_macro(static_cast<std::size_t>(n - 1));
    if (input.pressed(KEY_ESCAPE) && app.transmitting)
        app.stop_tx();
    if (input.pressed(KEY_F12)) {
        if (app.transmitting)
            app.stop_tx();
        else
            app.start_tx();
    }
}

} // namespace telvik::ui
