#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <algorithm>
#include <optional>
#include <string>

// The bottom panel: macro buttons, the transmit row and the QSO row.
namespace telvik::ui {

void tx_panel(RttyApp &app, UiState &) {
    space(4);
    const auto &macros = app.settings.macros;
    std::optional<std::size_t> macro;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, macros.size()); ++i) {
        if (i > 0)
            ImGui::SameLine();
        if (button(fmt::format("F{} {}", i + 1, macros[i].label)))
            macro = i;
        tooltip(macros[i].text);
    }
    if (macro)
        app.run_macro(*macro);

    const bool tx = app.transmitting;
    ImGui::PushFont(font(Face::Sans, 16));
    ImGui::PushStyleColor(ImGuiCol_Button, tx ? rgb(200, 50, 50) : rgb(50, 120, 60));
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 255, 255));
    const bool toggle = button(tx ? "⏹ RX" : "⏺ TX", ImVec2(70, 52));
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    tooltip("Trasmetti / torna in ricezione (F12, Esc)");
    ImGui::SameLine();
    ImGui::PushFont(font(Face::Mono, 14));
    ImGui::InputTextMultiline("##tx", &app.tx_text,
                              ImVec2(ImGui::GetContentRegionAvail().x - 200, 52));
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::BeginGroup();
    const bool send = button("▶ Invia");
    ImGui::Checkbox("Prova in locale", &app.loopback);
    ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
    text(tx ? fmt::format("In trasmissione · {} in coda", app.tx_queue.size())
            : std::string("In ricezione"));
    ImGui::PopFont();
    ImGui::EndGroup();
    if (toggle) {
        if (app.transmitting)
            app.stop_tx();
        else
            app.start_tx();
    }
    if (send)
        app.send_text();
    space(4);
}

} // namespace telvik::ui
