#pragma once

namespace telvik::ui {

// What the top bar, the control panel and the waterfall view keep between frames.
struct ControlsUiState {};

} // namespace telvik::ui
