#include "app/ui/panels.h"

#include "app/contest.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/pane_texts.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

// The bottom panel: macro buttons, the transmit row and the QSO row.
namespace telvik::ui {

namespace {

constexpr float TX_BUTTON_W = 70, TX_BUTTON_H = 52;
constexpr float RIGHT_OF_TX_BOX = 200;
constexpr float EXCHANGE_W = 90; // an exchange box: "599 001 IT" and a little more

void macro_row(RttyApp &app, UiState &ui) {
    const auto &macros = app.settings.macros;
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < std::min(MACRO_BUTTONS, macros.size()); ++i) {
        if (i > 0)
            ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (button(fmt::format("F{} {}", i + 1, macros[i].label)))
            clicked = i;
        ImGui::PopID();
        probe(ui.probes, fmt::format("F{}", i + 1));
        tooltip(macros[i].text);
    }
    if (macros.empty())
        ImGui::Dummy(ImVec2(0, ImGui::GetFrameHeight()));
    if (clicked)
        app.run_macro(*clicked);
}

// The TX/RX button: white text on green or red, in the weight of a title.
bool tx_button(bool transmitting) {
    const char *label = transmitting ? "⏹ RX" : "⏺ TX";
    const ImU32 fill = transmitting ? IM_COL32(200, 50, 50, 255) : IM_COL32(50, 120, 60, 255);
    const ImU32 hover = transmitting ? IM_COL32(220, 70, 70, 255) : IM_COL32(65, 140, 75, 255);
    const ImU32 press = transmitting ? IM_COL32(170, 40, 40, 255) : IM_COL32(40, 100, 50, 255);
    ImGui::PushFont(font(Face::Sans, 16));
    const std::string g = glyphs(label);
    const ImVec2 text = ImGui::CalcTextSize(g.c_str());
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(TX_BUTTON_W, text.x + 2 * pad.x),
                      std::max(TX_BUTTON_H, text.y + 2 * pad.y));
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, press);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const bool clicked = ImGui::Button("##txrx", size);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 at(min.x + (size.x - text.x) / 2, min.y + (size.y - text.y) / 2);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->AddText(at, IM_COL32_WHITE, g.c_str());
    draw->AddText(ImVec2(at.x + 1, at.y), IM_COL32_WHITE, g.c_str());
    ImGui::PopFont();
    return clicked;
}

void transmit_row(RttyApp &app, UiState &ui) {
    const bool transmitting = app.transmitting();
    const bool toggle = tx_button(transmitting);
    probe(ui.probes, "txrx");
    tooltip("Trasmetti / torna in ricezione (F12, Esc)");

    ImGui::SameLine();
    ImGui::PushFont(font(Face::Mono, 14));
    const ImGuiID box = ImGui::GetID("##tx");
    if (app.tx_text != ui.tx_box.shown)
        replace_edited_text(box, app.tx_text);
    if (ui.tx_box.refocus) {
        ImGui::SetKeyboardFocusHere();
        ui.tx_box.refocus = false;
    }
    const bool was_active = is_active(box);
    const float height = 2 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    const float width = std::max(ImGui::GetContentRegionAvail().x - RIGHT_OF_TX_BOX, 40.0f);
    ImGui::InputTextMultiline("##tx", &app.tx_text, ImVec2(width, height));
    const bool active = ImGui::IsItemActive();
    probe(ui.probes, "tx");
    if (app.tx_text.empty() && !active) {
        const ImVec2 p = ImGui::GetItemRectMin(), pad = ImGui::GetStyle().FramePadding;
        const std::string hint = glyphs("Scrivi qui il testo da trasmettere, poi Invio…");
        ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + pad.x, p.y + pad.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                            hint.c_str());
    }
    ImGui::PopFont();
    // Escape stops a transmission; it must not also throw away what is being typed.
    if (active)
        set_revert_text(box, app.tx_text);
    if (was_active && !active && ui.keys.escape)
        ui.tx_box.refocus = true;
    bool send = false;
    // Ctrl+Enter sends too; the toolkit takes the focus away then, so it is given back.
    if (was_active && !active && ui.keys.enter && !ui.keys.escape)
        ui.tx_box.refocus = true;
    if ((active || was_active) && ui.keys.enter) {
        end_with_one_line_feed(app.tx_text);
        send = true;
    }
    ui.tx_box.shown = app.tx_text;

    ImGui::SameLine();
    ImGui::BeginGroup();
    if (button("▶ Invia"))
        send = true;
    probe(ui.probes, "Invia");
    // Switching mid-transmission would leave the radio keyed with nothing to send, or send
    // the tones with nothing keyed: the choice holds for a whole transmission.
    ImGui::BeginDisabled(transmitting);
    ImGui::Checkbox(glyphs("Prova in locale").c_str(), &app.loopback);
    ImGui::EndDisabled();
    probe(ui.probes, "loopback");
    tooltip("Il testo trasmesso viene decodificato dal ricevitore, senza radio");
    small_text(transmitting ? fmt::format("In trasmissione · {} in coda", app.tx->queue().size())
                            : std::string("In ricezione"),
               ink());
    ImGui::EndGroup();

    if (toggle) {
        if (app.transmitting())
            app.stop_tx();
        else
            app.start_tx();
    }
    if (send)
        app.send_text();
}

// The drop-down of RST reports; shows `report` whatever it holds.
void rst_combo(Probes &probes, std::string_view name, std::string &report) {
    constexpr float WIDTH = 56.0f;
    const std::string id = fmt::format("##{}", name);
    ImGui::SetNextItemWidth(WIDTH);
    if (const auto i = combo(
            probes, id.c_str(), name, report, std::size(RST_REPORTS),
            [](std::size_t k) { return RST_REPORTS[k]; },
            [&](std::size_t k) { return report == RST_REPORTS[k]; }))
        report = std::string(RST_REPORTS[*i]);
}

void label(std::string_view s) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text(s);
    ImGui::SameLine();
}

void qso_row(RttyApp &app, UiState &ui) {
    QsoEntry &q = app.qso;
    ImGui::AlignTextToFramePadding();
    strong("QSO");
    label("Nominativo");
    ImGui::PushFont(font(Face::Mono, 13));
    ImGui::SetNextItemWidth(90);
    ImGui::InputText("##call", &q.call);
    ImGui::PopFont();
    probe(ui.probes, "call");
    // Room is kept for the warning, so the row does not move under the pointer as it comes
    // and goes.
    ImGui::SameLine();
    const float dupe_w = ImGui::CalcTextSize("DUPLICATO").x;
    if (app.is_dupe(q.call)) {
        ImGui::AlignTextToFramePadding();
        strong("DUPLICATO", WARNING_COLOUR);
        probe(ui.probes, "duplicate");
    } else {
        ImGui::Dummy(ImVec2(dupe_w, ImGui::GetFrameHeight()));
    }
    label("Nome");
    ImGui::SetNextItemWidth(80);
    ImGui::InputText("##name", &q.name);
    probe(ui.probes, "name");
    label("QTH");
    ImGui::SetNextItemWidth(90);
    ImGui::InputText("##qth", &q.qth);
    if (contest_name(app.settings).empty()) {
        label("RST inv.");
        rst_combo(ui.probes, "rsts", q.rst_sent);
        label("ric.");
        rst_combo(ui.probes, "rstr", q.rst_rcvd);
    } else {
        // In a contest the reports give way to the exchanges.
        label("Inv.");
        ImGui::PushFont(font(Face::Mono, 13));
        ImGui::SetNextItemWidth(EXCHANGE_W);
        ImGui::InputText("##exch_sent", &q.exch_sent);
        probe(ui.probes, "exch_sent");
        ImGui::PopFont();
        label("Ric.");
        ImGui::PushFont(font(Face::Mono, 13));
        ImGui::SetNextItemWidth(EXCHANGE_W);
        ImGui::InputText("##exch_rcvd", &q.exch_rcvd);
        probe(ui.probes, "exch_rcvd");
        ImGui::PopFont();
    }
    label("kHz");
    // What the radio reports stands as read, outside the range too; the range holds what the
    // operator types (and the settings file, when it is read).
    double &dial = app.settings.dial_khz;
    if (!std::isfinite(dial))
        dial = DIAL_MIN_KHZ;
    ImGui::SetNextItemWidth(80);
    // A typed value keeps the one decimal the box shows.
    if (ImGui::DragScalar("##khz", ImGuiDataType_Double, &dial, 0.1f, &DIAL_MIN_KHZ, &DIAL_MAX_KHZ,
                          "%.1f", ImGuiSliderFlags_AlwaysClamp))
        dial = std::round(dial * 10.0) / 10.0;
    // With a radio connected the field follows it, except while the operator types or drags;
    // the value they leave it at tunes the radio.
    app.dial_editing = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit())
        app.tune_rig(dial);
    probe(ui.probes, "khz");
    ImGui::SameLine();
    const bool save = button("💾 Salva QSO");
    probe(ui.probes, "save_qso");
    if (app.logger_error) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        small_text(*app.logger_error, WARNING_COLOUR);
        probe(ui.probes, "logger_error", *app.logger_error);
    }

    if (save)
        app.save_qso();
}

} // namespace

void tx_panel(RttyApp &app, UiState &ui) {
    space(4);
    macro_row(app, ui);
    transmit_row(app, ui);
    ImGui::Separator();
    qso_row(app, ui);
    space(4);
}

} // namespace telvik::ui
