/*
 * Cuts the main viewport's work area into borderless ImGui windows. begin_frame resets the free
 * rectangle, each begin places a window against an edge of it, and end subtracts that window
 * before the next panel starts. The open panel's edge, ID and width are kept in single members
 * between begin and end, so panels cannot be nested.
 */
#include "app/ui/panel_layout.h"

namespace telvik::ui {

void PanelLayout::begin_frame() {
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    free_min_ = viewport->WorkPos;
    free_max_ = ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                       viewport->WorkPos.y + viewport->WorkSize.y);
}

void PanelLayout::begin_top(const char *id) {
    begin(Edge::Top, id, 0);
}
void PanelLayout::begin_bottom(const char *id) {
    begin(Edge::Bottom, id, 0);
}
void PanelLayout::begin_right(const char *id, float width) {
    begin(Edge::Right, id, width);
}
void PanelLayout::begin_central(const char *id) {
    begin(Edge::Central, id, 0);
}

void PanelLayout::begin(Edge edge, const char *id, float width) {
    edge_ = edge;
    // Taken before Begin and stored, because the same string hashed inside the panel's own window
    // would give another ID and miss the entry in heights_.
    id_ = ImGui::GetID(id);
    const bool strip = edge == Edge::Top || edge == Edge::Bottom;
    const ImVec2 padding = strip ? EDGE_PADDING : PANEL_PADDING;
    const float free_w = free_max_.x - free_min_.x, free_h = free_max_.y - free_min_.y;
    float height = free_h;
    if (strip) {
        const auto it = heights_.find(id_);
        // A strip not measured yet starts with room for one row of controls and takes its real
        // height in the next frame.
        height = it != heights_.end() ? it->second : ImGui::GetFrameHeight() + 2 * padding.y;
    }
    width_ = width;
    ImVec2 pos = free_min_, size(free_w, height);
    if (edge == Edge::Bottom)
        pos.y = free_max_.y - height;
    if (edge == Edge::Right) {
        pos.x = free_max_.x - width;
        size.x = width;
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus;
    // A strip's height lags one frame behind its content, so a scrollbar allowed there would flash
    // whenever the content grows.
    if (edge != Edge::Right)
        flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    // The panels tile the whole window, so their common background is the window's clear colour
    // (see panel_fill); not painting it again halves the fill work of a software renderer.
    flags |= ImGuiWindowFlags_NoBackground;

    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::Begin(id, nullptr, flags);
    // Only the panel itself uses these; scroll areas and windows inside keep the theme's.
    ImGui::PopStyleVar(3);
}

void PanelLayout::end() {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const bool strip = edge_ == Edge::Top || edge_ == Edge::Bottom;
    if (strip) {
        // The cursor already stands one item spacing below the last item, so that spacing is taken
        // off. With the cursor at 44, a spacing of 6 and the padding of 4, the next height is 42.
        const float content_end = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
        heights_[id_] = content_end + EDGE_PADDING.y;
    }

    // The separator line on the panel's inner edge.
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    // Passing false replaces the window's usual clip rectangle, which leaves out part of the side
    // padding and would cut the lines short.
    draw->PushClipRect(pos, max, false);
    switch (edge_) {
    case Edge::Top:
        draw->AddLine(ImVec2(pos.x, max.y - 0.5f), ImVec2(max.x, max.y - 0.5f), colour);
        break;
    case Edge::Bottom:
        draw->AddLine(ImVec2(pos.x, pos.y + 0.5f), ImVec2(max.x, pos.y + 0.5f), colour);
        break;
    case Edge::Right:
        draw->AddLine(ImVec2(pos.x + 0.5f, pos.y), ImVec2(pos.x + 0.5f, max.y), colour);
        break;
    case Edge::Central:
        break;
    }
    draw->PopClipRect();
    ImGui::End();

    switch (edge_) {
    case Edge::Top:
        // Uses the height the window had in this frame; the one just measured counts from the
        // next.
        free_min_.y += size.y;
        break;
    case Edge::Bottom:
        free_max_.y -= size.y;
        break;
    case Edge::Right:
        free_max_.x -= width_;
        break;
    case Edge::Central:
        // Leaves no free area, so the central panel has to come last.
        free_min_ = free_max_;
        break;
    }
}

} // namespace telvik::ui
