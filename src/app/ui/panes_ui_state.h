#pragma once

namespace telvik::ui {

// What the receive and transmit panes, the keys and the floating windows keep between frames.
struct PanesUiState {};

} // namespace telvik::ui
