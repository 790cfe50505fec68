#pragma once

#include "app/ui/controls_ui_state.h"
#include "app/ui/panel_layout.h"
#include "app/ui/panes_ui_state.h"

namespace telvik::ui {

// The drawing's own memory between frames; everything else lives in RttyApp.
struct UiState {
    PanelLayout layout;
    ControlsUiState controls;
    PanesUiState panes;
};

} // namespace telvik::ui
