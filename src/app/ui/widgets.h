#pragma once

#include <imgui.h>

#include <string_view>

// Small drawing helpers shared by the panels. Every program text goes through the glyph
// translation (glyphs.h) on its way to the toolkit, so the texts stay as the program writes them.
namespace telvik::ui {

inline ImU32 rgb(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

// Vertical room between two items, on top of the style's item spacing.
void space(float px);
void text(std::string_view s);
bool button(std::string_view label, ImVec2 size = ImVec2(0, 0));
// The hover text of the last item.
void tooltip(std::string_view s);
// A short vertical line in a row of `height` px whose top is at cursor y `top`.
void vertical_separator(float top, float height);

} // namespace telvik::ui
