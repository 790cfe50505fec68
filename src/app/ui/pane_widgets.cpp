/*
 * Provides text styles, drop-downs and a record of where things were drawn, all on top of ImGui.
 * The note functions read the toolkit's last item or current window, so they belong directly after
 * the widget concerned or inside its window. The drop-downs write the operator's choice into the
 * caller's string and tell by their result that it happened.
 */
#include "app/ui/pane_widgets.h"

#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"
#include "app/ui/pane_logic.h"

#include <fmt/format.h>
#include <imgui_internal.h>

namespace telvik::ui {

void strong_text(std::string_view s) {
    const std::string g = glyphs(s);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
    // The second copy goes straight to the draw list, so the item keeps the layout size of one
    // copy.
    const ImVec2 p = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + 1, p.y), ImGui::GetColorU32(ImGuiCol_Text),
                                        g.c_str(), g.c_str() + g.size());
}

void small_text(std::string_view s, bool weak, bool wrap) {
    const std::string g = glyphs(s);
    ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
    if (weak)
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    if (wrap)
        ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
    if (wrap)
        ImGui::PopTextWrapPos();
    if (weak)
        ImGui::PopStyleColor();
    ImGui::PopFont();
}

void note_place(PanesUiState &ui, std::string name) {
    ui.places[std::move(name)] = Place{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

void note_window_place(PanesUiState &ui, std::string name) {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    ui.places[std::move(name)] = Place{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
}

bool rst_combo(std::string_view id, std::string &report, float width) {
    bool chosen = false;
    // The view need not end in a null character, so the ID is given as a range. It keeps several
    // drop-downs apart although they share the label ##rst.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##rst", report.c_str())) {
        for (const std::string_view r : RST_REPORTS) {
            const bool current = report == r;
            if (ImGui::Selectable(std::string(r).c_str(), current)) {
                // Picking the report already shown also returns true, unlike in name_combo.
                report = std::string(r);
                chosen = true;
            }
            if (current)
                ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return chosen;
}

bool name_combo(PanesUiState &ui, const char *id, std::string_view place,
                std::optional<std::string> &current, const std::vector<std::string> &names,
                std::string_view none_label) {
    const std::string none = glyphs(none_label);
    // The outer optional tells whether an entry was clicked, the inner one which: an empty inner
    // value stands for the none entry.
    std::optional<std::optional<std::string>> choice;
    const bool open = ImGui::BeginCombo(id, current ? current->c_str() : none.c_str());
    note_place(ui, std::string(place));
    if (open) {
        if (ImGui::Selectable(none.c_str(), !current))
            choice = std::optional<std::string>();
        note_place(ui, fmt::format("{}/{}", place, none_label));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The index as ID keeps equal names from clashing in the toolkit.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(names[i].c_str(), current == names[i]))
                choice = names[i];
            ImGui::PopID();
            note_place(ui, fmt::format("{}/{}", place, names[i]));
        }
        ImGui::EndCombo();
    }
    if (!choice || *choice == current)
        return false;
    current = std::move(*choice);
    return true;
}

} // namespace telvik::ui
