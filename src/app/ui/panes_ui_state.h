#pragma once

#include "app/ui/text_view.h"

#include <imgui.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace telvik::ui {

// Names of the devices and ports the settings window offers, asked for in every frame in which
// it is open. The window fills in the sound library's and the serial module's lists; left
// empty, a list holds nothing (tests plug in their own).
using NameLister = std::function<std::vector<std::string>()>;

struct Place {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// What the receive and transmit panes, the keys and the floating windows keep between frames.
struct PanesUiState {
    NameLister list_inputs, list_outputs, list_ports;

    // The receive pane's text: selection, focus and whether it follows new text.
    TextViewState rx_text;
    std::size_t rx_line_count = 0; // size of the text list last frame, to follow a trim

    // Keys of this frame that the panes act on, noted by `keys` from the window's own queue
    // (the toolkit misses a key pressed and released between two frames).
    bool enter_pressed = false; // Enter without Shift
    bool escape_pressed = false;
    bool copy_pressed = false;       // Ctrl+C
    bool select_all_pressed = false; // Ctrl+A

    // The transmit box: the text it showed when the frame ended, to notice changes made
    // elsewhere (a macro, a send) while it has the keyboard focus and holds its own copy.
    std::string tx_shown;
    bool refocus_tx = false; // Escape took the focus away; give it back

    // Where the named widgets were drawn in the last frame (screen pixels): the transmit box's
    // hint is drawn over it, and tests and the end-to-end script point at them.
    std::map<std::string, Place, std::less<>> places;
};

} // namespace telvik::ui
