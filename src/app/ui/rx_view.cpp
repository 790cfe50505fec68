#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/widgets.h"

#include <imgui.h>

// The receive pane: the received text in its colours.
namespace telvik::ui {

void rx_view(RttyApp &app, UiState &) {
    ImGui::TextUnformatted("Testo ricevuto");
    const bool dark = app.settings.dark;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, dark ? rgb(12, 15, 21) : rgb(250, 250, 252));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::BeginChild("##rx", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PushFont(font(Face::Mono, 15));
    const ImU32 rx = dark ? rgb(225, 232, 240) : rgb(20, 24, 30);
    const std::size_t first = app.lines.size() > 400 ? app.lines.size() - 400 : 0;
    for (std::size_t i = first; i < app.lines.size(); ++i) {
        bool start = true;
        for (const auto &[kind, run] : app.lines[i].runs) {
            if (!start)
                ImGui::SameLine(0, 0);
            start = false;
            const ImU32 colour = kind == Kind::Rx   ? rx
                                 : kind == Kind::Tx ? rgb(255, 110, 110)
                                                    : rgb(120, 150, 190);
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            text(run);
            ImGui::PopStyleColor();
        }
        if (start)
            ImGui::NewLine();
    }
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1)
        ImGui::SetScrollHereY(1.0f);
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

} // namespace telvik::ui
