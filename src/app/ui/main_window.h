#pragma once

#include "app/rtty_app.h"
#include "app/ui/ui_state.h"
#include "app/ui/window_client.h"

namespace telvik::ui {

// One whole frame inside the window: the application's frame step, the keys, the panels in
// their drawing order, the floating windows, then the frame count and the screenshot steps.
// Runs between the toolkit's new frame and its rendering; needs no GL, so tests run it headless.
void run_frame(RttyApp &app, UiState &ui, FrameInput &input, FrameOutput &output);

} // namespace telvik::ui
