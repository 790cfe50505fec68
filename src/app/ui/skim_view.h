#pragma once

#include "app/rtty_app.h"
#include "app/ui/logic/waterfall_geometry.h"
#include "app/ui/ui_state.h"

#include <imgui.h>

// The skimmer in the window: its switch, the channel list ("Canali") beside the received text,
// and each channel's mark on the waterfall.
namespace telvik::ui {

// The "Skimmer" switch, on the current line.
void skim_switch(RttyApp &app, UiState &ui);
// The channel list with the spot server's state and the skimmer's own settings; a click on a
// channel tunes the main receiver there.
void skim_channels(RttyApp &app, UiState &ui);
// A mark at each channel's Mark over the waterfall picture, with its call once one is heard.
void skim_marks(const RttyApp &app, ImDrawList *draw, const WaterfallGeometry &g);

inline constexpr float SKIM_PANEL_WIDTH = 340.0f;

} // namespace telvik::ui
