#pragma once

#include <imgui.h>

#include <unordered_map>

namespace telvik::ui {

// Divides the main window into edge panels and a central panel. Each panel takes its strip from
// the area the earlier panels of the frame left free, so the drawing order decides the layout;
// the central panel gets the rest. Top and bottom panels are as tall as their content was in
// the previous frame. The panels leave their background to the window, which clears to
// panel_fill() (theme.h) before drawing. Keep one object across frames; call begin_frame first in
// every frame and end() after every begin_*.
class PanelLayout {
public:
    void begin_frame();
    void begin_top(const char *id);
    void begin_bottom(const char *id);
    void begin_right(const char *id, float width); // exactly `width` pixels, scrolls vertically
    void begin_central(const char *id);
    void end();

    static inline const ImVec2 EDGE_PADDING{8.0f, 4.0f};  // top and bottom panels
    static inline const ImVec2 PANEL_PADDING{8.0f, 8.0f}; // side and central panels

private:
    enum class Edge { Top, Bottom, Right, Central };
    void begin(Edge edge, const char *id, float width);

    ImVec2 free_min_{}, free_max_{};
    Edge edge_ = Edge::Central;
    ImGuiID id_ = 0;
    float width_ = 0;
    std::unordered_map<ImGuiID, float> heights_;
};

} // namespace telvik::ui
