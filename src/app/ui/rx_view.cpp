#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/pane_texts.h"
#include "app/ui/skim_view.h"
#include "app/ui/text_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

// The receive pane: a header row with search, clearing and the heard callsigns, and the
// received text in its colours.
namespace telvik::ui {

namespace {

void header(RttyApp &app, UiState &ui) {
    const float top = ImGui::GetCursorPosY();
    const float row_h = ImGui::GetFrameHeight();
    ImGui::AlignTextToFramePadding();
    strong("Testo ricevuto");
    ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x + 8);
    text("🔎");
    ImGui::SameLine();
    text_stop_begin(ui, "find", false); // Tab goes on to the bottom panel
    input_text(ui.probes, "##find", "find", app.rx_filter,
               {.width = 140, .hint = "cerca nel testo"});
    text_stop_end(ui, "find");
    ImGui::SameLine();
    const bool clear = button(ui.probes, "Pulisci", "Pulisci");
    ImGui::SameLine();
    skim_switch(app, ui);
    ImGui::SameLine();
    vertical_separator(top, row_h);
    ImGui::AlignTextToFramePadding();
    text("Nominativi:");

    std::optional<std::string> chosen;
    // The hover text is in the normal text colour, not the buttons' yellow.
    const ImVec4 normal_text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    ImGui::PushFont(font(Face::Mono, BODY_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, rx_colours(app.settings.dark).callsign);
    // The light preset's blue fills leave the ochre letters unreadable (1.7:1 under the
    // pointer): pale amber fills instead, over 5:1 at rest, hovered and pressed.
    const bool light = !app.settings.dark;
    if (light) {
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(246, 240, 226, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 236, 190, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(250, 226, 170, 255));
    }
    const std::size_t n = std::min(app.calls.size(), CALL_BUTTONS);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string &call = app.calls[app.calls.size() - 1 - i]; // newest first
        // A duplicate is marked: struck through in the warning colour, and said so on hover.
        const bool dupe = app.is_dupe(call);
        ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (dupe)
            ImGui::PushStyleColor(ImGuiCol_Text, WARNING_COLOUR);
        if (ImGui::Button(call.c_str()))
            chosen = call;
        if (dupe) {
            ImGui::PopStyleColor();
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            const float y = (a.y + b.y) / 2;
            ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x + 4, y), ImVec2(b.x - 4, y),
                                                WARNING_COLOUR, 1.5f);
        }
        ImGui::PopID();
        probe(ui.probes, "call" + std::to_string(i), dupe ? "DUPLICATO" : "");
        ImGui::PushStyleColor(ImGuiCol_Text, normal_text);
        ImGui::PushFont(font(Face::Sans, BODY_SIZE));
        tooltip(dupe ? "Duplicato: già nel registro su questa banda. Usa questo nominativo nel QSO"
                     : "Usa questo nominativo nel QSO");
        ImGui::PopFont();
        ImGui::PopStyleColor();
    }
    ImGui::PopStyleColor(light ? 4 : 1);
    ImGui::PopFont();

    if (clear) {
        app.received.clear();
        ui.rx.text.clear_selection();
    }
    if (chosen)
        app.logbook.set_call(*chosen);
}

} // namespace

void rx_view(RttyApp &app, UiState &ui) {
    header(app, ui);

    // The text list only ever loses lines at its front (or all of them, by "Pulisci").
    if (app.received.lines().size() < ui.rx.line_count)
        ui.rx.text.lines_removed(TRIM_LINES);
    ui.rx.line_count = app.received.lines().size();

    const std::size_t first = app.received.lines().size() > RX_SHOWN_LINES
                                  ? app.received.lines().size() - RX_SHOWN_LINES
                                  : 0;
    const auto shown = std::span<const Line>(app.received.lines()).subspan(first);
    const std::vector<TextViewLine> lines = rx_text_lines(shown, app.rx_filter, app.settings.dark);

    const RxColours col = rx_colours(app.settings.dark);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, col.background);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::BeginChild("##rx", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    probe_window(ui.probes, "rx");
    const auto picked = text_view("text", lines, first, font(Face::Mono, 15), ui.rx.text,
                                  {ui.keys.copy, ui.keys.select_all}, &ui.probes);
    ImGui::EndChild();
    // A double-clicked callsign goes into the QSO row, in a contest also the exchange after it.
    if (picked && picked->line >= first && picked->line - first < lines.size())
        app.pick_word(lines[picked->line - first].text, picked->begin, picked->end);
}

} // namespace telvik::ui
