#pragma once

#include "app/platform.h"
#include "app/rgba_image.h"
#include "app/ui/logic/text_lines.h"
#include "app/ui/logic/tuning_display.h"
#include "app/ui/logic/waterfall_geometry.h"
#include "app/ui/panel_layout.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The drawing's own memory between frames; everything else lives in RttyApp and its parts.
namespace telvik::ui {

// Names of the devices and ports the settings window offers, asked for in every frame in which
// it is open. The window fills in the sound library's and the serial module's lists; left
// empty, a list holds nothing (tests plug in their own).
using NameLister = std::function<std::vector<std::string>()>;
struct DeviceLists {
    NameLister inputs, outputs, ports;
};

// Keys of this frame that the panels act on, noted by `keys` from the window's own queue (the
// toolkit misses a key pressed and released between two frames).
struct FrameKeys {
    bool enter = false; // Enter without Shift
    bool escape = false;
    bool copy = false;       // Ctrl+C
    bool select_all = false; // Ctrl+A
    int tab = 0;             // Tab presses less Shift+Tab presses
    bool space = false;
    bool up = false, down = false; // arrow keys
};

// Where Tab and Shift+Tab go: the bottom panel's stops in reading order, round and round. A
// text stop has the toolkit's keyboard focus; a key stop (a button, a check box, a drop-down)
// is marked with a frame and answers Space and Enter itself.
struct FocusRing {
    std::vector<std::string> stops;      // this frame's, in drawing order
    std::vector<std::string> last_stops; // the previous frame's
    std::string focused;                 // the stop that has the keyboard ("" none)
    std::string wanted;                  // the stop to take it when it is next drawn
    int tries = 0;                       // frames the wanted text stop has been asked for
};

// The receive pane's text: selection, focus and whether it follows new text.
struct ReceiveView {
    TextViewState text;
    std::size_t line_count = 0; // size of the text list last frame, to follow a trim
};

// The transmit box: the text it showed when the frame ended, to notice changes made elsewhere
// (a macro, a send) while it has the keyboard focus and holds its own copy.
struct TransmitBox {
    std::string shown;
    // Give it the keyboard: at start, after a transmission, after a QSO was saved, after
    // Escape took the focus away.
    bool refocus = true;
    bool was_transmitting = false; // as the last frame found it
};

// Reused every frame so that drawing the trace and uploading the picture allocate nothing once
// they have reached their size.
struct WaterfallCache {
    std::vector<ImVec2> trace; // drawn as lines where no picture can be made
    std::vector<Point> painted_trace;
    LinePicture trace_picture;
    RgbaImage upload;
    WaterfallGeometry geometry; // the view's rectangle as last drawn
};

// The scope trail last painted, its picture and what it was painted for.
struct ScopeCache {
    std::vector<TrailSegment> trail;
    LinePicture picture;
    std::uint64_t painted_changes = 0; // RttyApp::picture_changes then
    TuningDisplay painted_display;
};

// Where a named control (or window) was drawn in this frame and what it said.
struct Probe {
    std::string caption;
    ImVec2 min{}, max{};
    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// Filled only while `on`, afresh in every frame: the controls by a short name, for tests and
// the end-to-end script that drive the window with an invented pointer. Entries of an open list
// are named "<list>/<entry>".
struct Probes {
    bool on = false;
    std::map<std::string, Probe, std::less<>> items;
};

// The log window's size as its list wants it: its height and width as measured last frame, and
// the height it was last given (it keeps the operator's size until the list needs another).
struct LogWindowFit {
    float height = 0, fit_width = 0;
    float fitted_height = 0;
};

// The settings window's "Radio (CAT)" tab: the words searched for in Hamlib's model list.
struct RigSettingsUi {
    std::string search;
};

struct UiState {
    PanelLayout layout;
    DeviceLists devices;
    FrameKeys keys;
    FocusRing focus;
    double dial_typed = 0;    // the "kHz" field's value while it is typed into, until taken
    bool dial_typing = false; // the field was being typed into when the last frame ended
    std::string qso_warning;  // about the QSO saved last, beside the QSO row until the next one
    ReceiveView rx;
    TransmitBox tx_box;
    WaterfallCache waterfall;
    ScopeCache scope; // reused like the waterfall's buffers
    LogWindowFit log_window;
    Probes probes;
    RigSettingsUi rig;
    // The settings, log and guide windows are open.
    bool show_settings = false, show_log = false, show_guide = false;
    // The pictures drawn from the toolkit's textures (the waterfall's stays with RttyApp). The
    // logo is made once, in the first frame.
    std::optional<Texture> logo_texture, scope_texture, trace_texture;
    bool logo_made = false;
};

} // namespace telvik::ui
