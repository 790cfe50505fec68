#include "app/ui/kit.h"
#include "app/ui/main_window.h"
#include "app/ui/panels.h"

#include <algorithm>

// The shortcuts work wherever the keyboard focus is, also while typing in a text box. A key
// counts once per frame in which it was pressed or repeated, so holding one repeats it at the
// keyboard's rate.
namespace telvik::ui {

namespace {

constexpr int KEY_A = 65, KEY_C = 67; // the window's numbering of letter keys is ASCII
constexpr int KEY_SPACE = 32, KEY_TAB = 258, KEY_DOWN = 264, KEY_UP = 265;

bool pressed_with(const FrameInput &input, int key, int mods_on, int mods_off) {
    return std::any_of(input.keys.begin(), input.keys.end(), [&](const KeyPress &k) {
        return k.key == key && (k.mods & mods_on) == mods_on && (k.mods & mods_off) == 0;
    });
}

} // namespace

void keys(RttyApp &app, UiState &ui, const FrameInput &input) {
    FrameKeys &k = ui.keys;
    k.enter = pressed_with(input, KEY_ENTER, 0, MOD_SHIFT) ||
              pressed_with(input, KEY_KP_ENTER, 0, MOD_SHIFT);
    k.escape = input.pressed(KEY_ESCAPE);
    k.copy = pressed_with(input, KEY_C, MOD_CONTROL, 0);
    k.select_all = pressed_with(input, KEY_A, MOD_CONTROL, 0);
    k.tab = 0;
    for (const KeyPress &press : input.keys)
        if (press.key == KEY_TAB && (press.mods & (MOD_CONTROL | MOD_ALT)) == 0)
            k.tab += (press.mods & MOD_SHIFT) != 0 ? -1 : 1;
    k.space = pressed_with(input, KEY_SPACE, 0, MOD_CONTROL | MOD_ALT);
    k.up = pressed_with(input, KEY_UP, 0, MOD_CONTROL | MOD_ALT);
    k.down = pressed_with(input, KEY_DOWN, 0, MOD_CONTROL | MOD_ALT);
    focus_keys(ui);

    app_keys(app, input.keys);
}

void app_keys(RttyApp &app, const std::vector<KeyPress> &keys) {
    const auto pressed = [&](int key) {
        return std::any_of(keys.begin(), keys.end(),
                           [key](const KeyPress &press) { return press.key == key; });
    };
    for (int n = 1; n <= 8; ++n)
        if (pressed(key_f(n)))
            app.run_macro(static_cast<std::size_t>(n - 1));
    if (pressed(KEY_ESCAPE) && app.transmitting())
        app.stop_tx();
    if (pressed(KEY_F12)) {
        if (app.transmitting())
            app.stop_tx();
        else
            app.start_tx();
    }
}

} // namespace telvik::ui
