#pragma once

#include "app/rgba_image.h"
#include "app/ui/logic/tuning_display.h"
#include "app/ui/logic/waterfall_geometry.h"

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

namespace telvik::ui {

// Where a control was drawn in the last frame and what it said.
struct ItemProbe {
    std::string caption;
    ImVec2 min{}, max{};
    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// What the top bar, the control panel and the waterfall view keep between frames.
struct ControlsUiState {
    // Reused every frame so that drawing the trail, the trace and the picture upload allocates
    // nothing once they have reached their size.
    std::vector<TrailSegment> trail;
    std::vector<ImVec2> trace;
    RgbaImage waterfall_upload;
    // The waterfall view's rectangle as last drawn.
    WaterfallGeometry waterfall_rect;
    // Filled only while `probing`: the controls by a short name, for driving the window with an
    // invented pointer.
    bool probing = false;
    std::map<std::string, ItemProbe, std::less<>> items;
};

// Notes the last drawn item under `name` when probing.
inline void probe(ControlsUiState &state, std::string_view name, std::string_view caption = {}) {
    if (!state.probing)
        return;
    ItemProbe &p = state.items[std::string(name)];
    p.caption = caption;
    p.min = ImGui::GetItemRectMin();
    p.max = ImGui::GetItemRectMax();
}

} // namespace telvik::ui
