/*
 * Thin wrappers over ImGui that translate program texts just before they are shown, and helpers
 * that move the cursor. They act on the current window and the last item, so tooltip() has to
 * follow its item directly.
 */
#include "app/ui/widgets.h"

#include "app/ui/glyphs.h"

#include <string>

namespace telvik::ui {

void space(float px) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px);
}

void text(std::string_view s) {
    const std::string g = glyphs(s);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
}

bool button(std::string_view label, ImVec2 size) {
    return ImGui::Button(glyphs(label).c_str(), size);
}

void tooltip(std::string_view s) {
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", glyphs(s).c_str());
}

void vertical_separator(float top, float height) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Cursor y counts from the top of the scrolled content; adding the window's position and
    // taking off the scroll gives screen y.
    const float y = ImGui::GetWindowPos().y + top - ImGui::GetScrollY();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 0.5f, y + 4),
                                        ImVec2(at.x + 0.5f, y + height - 4),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::SetCursorPosY(top);
    ImGui::Dummy(ImVec2(1, height));
    ImGui::SameLine();
}

} // namespace telvik::ui
