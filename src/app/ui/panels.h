#pragma once

#include "app/rtty_app.h"
#include "app/ui/ui_state.h"
#include "app/ui/window_client.h"

namespace telvik::ui {

// The parts of the main window, in the order the frame draws them. Each describes its part
// from RttyApp and carries out what the operator did there.
void keys(RttyApp &app, UiState &ui, const FrameInput &input); // shortcuts, before any drawing
void top_bar(RttyApp &app, UiState &ui);
void tx_panel(RttyApp &app, UiState &ui);
void controls(RttyApp &app, UiState &ui);
void waterfall(RttyApp &app, UiState &ui);
void rx_view(RttyApp &app, UiState &ui);
void windows(RttyApp &app, UiState &ui); // settings, log and guide windows

} // namespace telvik::ui
