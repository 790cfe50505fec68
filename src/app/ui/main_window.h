#pragma once

#include "app/rtty_app.h"
#include "app/ui/ui_state.h"
#include "app/ui/window_client.h"

#include <vector>

namespace telvik::ui {

// One whole frame inside the window: the application's frame step, the keys, the panels in
// their drawing order, the floating windows, then the frame count and the screenshot steps.
// Runs between the toolkit's new frame and its rendering; needs no GL, so tests run it headless.
void run_frame(RttyApp &app, UiState &ui, FrameInput &input, FrameOutput &output);
// The same without the frame step, for a window that steps the core at a rate of its own.
void draw_frame(RttyApp &app, UiState &ui, FrameInput &input, FrameOutput &output);
// The shortcuts that act on the application alone (macros, F12, Escape ending a transmission):
// part of `keys`, and what the window still does with keys while a dialog holds up its frame.
void app_keys(RttyApp &app, const std::vector<KeyPress> &keys);

} // namespace telvik::ui
