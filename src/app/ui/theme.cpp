#include "app/ui/theme.h"

namespace telvik::ui {

namespace {

ImVec4 rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

const ImVec4 DARK_PANEL = rgb(22, 26, 34);
const ImVec4 DARK_WINDOW = rgb(28, 33, 43);
const ImVec4 DARK_RECESSED = rgb(14, 17, 23);
const ImVec4 DARK_SELECTION = rgb(40, 110, 200);

// The light look's toggles: the preset's pressed-button blue, opaque, with white letters.
const ImVec4 LIGHT_TOGGLE_ON = rgb(30, 110, 210);
const ImVec4 WHITE = rgb(255, 255, 255);

// The preset's colours for panels are its window background.
ImVec4 g_panel_fill = DARK_PANEL;
bool g_dark = true;

} // namespace

ImGuiStyle theme_style(bool dark) {
    ImGuiStyle style; // the toolkit's defaults for every size
    if (dark) {
        ImGui::StyleColorsDark(&style);
        style.Colors[ImGuiCol_WindowBg] = DARK_WINDOW;
        style.Colors[ImGuiCol_PopupBg] = DARK_WINDOW;
        style.Colors[ImGuiCol_FrameBg] = DARK_RECESSED;
        style.Colors[ImGuiCol_TextSelectedBg] = DARK_SELECTION;
        style.Colors[ImGuiCol_Header] = DARK_SELECTION;
    } else {
        ImGui::StyleColorsLight(&style);
    }
    // One radius serves buttons, boxes and sliders at rest, hovered and pressed.
    style.FrameRounding = 6.0f;
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    style.FramePadding = ImVec2(8.0f, 4.0f);
    return style;
}

void apply_theme(bool dark) {
    ImGui::GetStyle() = theme_style(dark);
    g_panel_fill = dark ? DARK_PANEL : ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    g_dark = dark;
}

ImVec4 toggle_on_fill() {
    return g_dark ? DARK_SELECTION : LIGHT_TOGGLE_ON;
}

ImVec4 toggle_on_text() {
    return g_dark ? ImGui::GetStyle().Colors[ImGuiCol_Text] : WHITE;
}

ImVec4 panel_fill() {
    return g_panel_fill;
}

} // namespace telvik::ui
