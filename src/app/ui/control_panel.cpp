#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"
#include "app/ui/widgets.h"

#include <imgui.h>

// The side panel: tuning display, receiver state and the receiver controls.
namespace telvik::ui {

void controls(RttyApp &app, UiState &) {
    space(4);
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p0, ImVec2(p0.x + w, p0.y + 170), rgb(10, 14, 20), 6);
    ImFont *small = font(Face::Sans, 10);
    draw->AddText(small, 10, ImVec2(p0.x + 8, p0.y + 5), rgb(160, 160, 160), "XY");
    ImGui::Dummy(ImVec2(w, 170));
    space(6);
    const bool open = app.demod.squelch_open();
    ImGui::PushStyleColor(ImGuiCol_Text, open ? rgb(60, 220, 120) : rgb(160, 160, 160));
    text(open ? "⏺ SEGNALE" : "○ in ascolto");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::TextDisabled("car. %llu  err. %llu",
                        static_cast<unsigned long long>(app.demod.char_count),
                        static_cast<unsigned long long>(app.demod.frame_errors));
    space(6);
    const DemodSettings &d = app.settings.demod;
    ImGui::Text("Mark %.0f Hz   Shift %.0f Hz", d.mark, d.shift);
    ImGui::Text("Velocità %.2f baud", d.baud);
    if (!app.status.empty()) {
        space(6);
        ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
        ImGui::TextDisabled("%s", glyphs(app.status).c_str());
        ImGui::PopFont();
    }
    if (app.audio_error) {
        ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 140, 90));
        ImGui::TextWrapped("%s", glyphs(*app.audio_error).c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
}

} // namespace telvik::ui
