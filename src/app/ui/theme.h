#pragma once

#include <imgui.h>

namespace telvik::ui {

// Installs the dark or light look in the current ImGui context: the toolkit's preset, four darker
// blue-black colours for the dark look, rounder widgets and wider spacing for both. Everything
// else is reset to the preset, so switching back and forth always lands on the same style.
void apply_theme(bool dark);

// The style apply_theme installs, for code that wants it without a context.
ImGuiStyle theme_style(bool dark);

// Background of the four panels of the main window; floating windows and pop-ups keep the
// style's window background. Follows the last apply_theme.
ImVec4 panel_fill();

// A toggle button that is on: its fill and its text, clearly apart from the panel and from a
// toggle that is off in either look. Follows the last apply_theme.
ImVec4 toggle_on_fill();
ImVec4 toggle_on_text();

} // namespace telvik::ui
