#include "app/ui/panels.h"

#include "app/contest.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/pane_texts.h"
#include "text/words.h"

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
constexpr float KHZ_W = 80;

void macro_row(RttyApp &app, UiState &ui) {
    const auto &macros = app.settings.macros;
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < std::min(MACRO_BUTTONS, macros.size()); ++i) {
        if (i > 0)
            ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        if (button(ui.probes, fmt::format("F{}", i + 1),
                   fmt::format("F{} {}", i + 1, macros[i].label)))
            clicked = i;
        ImGui::PopID();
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
    // The operator goes on typing when a transmission ends, unless typing in another window.
    if (ui.tx_box.was_transmitting && !transmitting && !typing_outside_ring(ui))
        ui.tx_box.refocus = true;
    ui.tx_box.was_transmitting = transmitting;
    const bool toggle = tx_button(transmitting);
    probe(ui.probes, "txrx");
    tooltip("Trasmetti / torna in ricezione (F12, Esc)");

    ImGui::SameLine();
    ImGui::PushFont(font(Face::Mono, 14));
    const ImGuiID box = ImGui::GetID("##tx");
    // The box edits a copy; what it changes goes back through the transmit control.
    std::string text = app.transmit.text();
    if (text != ui.tx_box.shown)
        replace_edited_text(box, text);
    if (ui.tx_box.refocus) {
        want_focus(ui, "tx");
        ui.tx_box.refocus = false;
    }
    text_stop_begin(ui, "tx");
    const bool was_active = is_active(box);
    const float height = 2 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    const float width = std::max(ImGui::GetContentRegionAvail().x - RIGHT_OF_TX_BOX, 40.0f);
    ImGui::InputTextMultiline("##tx", &text, ImVec2(width, height));
    const bool active = ImGui::IsItemActive();
    text_stop_end(ui, "tx");
    probe(ui.probes, "tx");
    if (text.empty() && !active) {
        const ImVec2 p = ImGui::GetItemRectMin(), pad = ImGui::GetStyle().FramePadding;
        const std::string hint = glyphs("Scrivi qui il testo da trasmettere, poi Invio…");
        ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + pad.x, p.y + pad.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                            hint.c_str());
    }
    ImGui::PopFont();
    // Escape stops a transmission; it must not also throw away what is being typed.
    if (active)
        set_revert_text(box, text);
    if (was_active && !active && ui.keys.escape)
        ui.tx_box.refocus = true;
    bool send = false;
    // Ctrl+Enter sends too; the toolkit takes the focus away then, so it is given back.
    if (was_active && !active && ui.keys.enter && !ui.keys.escape)
        ui.tx_box.refocus = true;
    if ((active || was_active) && ui.keys.enter) {
        end_with_one_line_feed(text);
        send = true;
    }
    ui.tx_box.shown = text;
    app.transmit.set_text(std::move(text));

    ImGui::SameLine();
    ImGui::BeginGroup();
    if (button(ui.probes, "Invia", "▶ Invia"))
        send = true;
    if (key_stop(ui, "Invia") && (ui.keys.space || ui.keys.enter))
        send = true;
    // Switching mid-transmission would leave the radio keyed with nothing to send, or send
    // the tones with nothing keyed: the choice holds for a whole transmission.
    ImGui::BeginDisabled(transmitting);
    bool loopback = app.transmit.loopback();
    if (ImGui::Checkbox(glyphs("Prova in locale").c_str(), &loopback))
        app.transmit.set_loopback(loopback);
    ImGui::EndDisabled();
    if (key_stop(ui, "loopback") && (ui.keys.space || ui.keys.enter) && !transmitting)
        app.transmit.set_loopback(!app.transmit.loopback());
    probe(ui.probes, "loopback");
    tooltip("Il testo trasmesso viene decodificato dal ricevitore, senza radio");
    small_text(transmitting ? fmt::format("In trasmissione · {} in coda", app.transmit.queued())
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

// The drop-down of RST reports; shows `report` whatever it holds. With the keyboard on it, the
// arrow keys step through the list. True when Enter was pressed on it.
bool rst_combo(UiState &ui, std::string_view name, std::string &report) {
    constexpr float WIDTH = 56.0f;
    const std::string id = fmt::format("##{}", name);
    ImGui::SetNextItemWidth(WIDTH);
    if (const auto i = combo(
            ui.probes, id.c_str(), name, report, std::size(RST_REPORTS),
            [](std::size_t k) { return RST_REPORTS[k]; },
            [&](std::size_t k) { return report == RST_REPORTS[k]; }))
        report = std::string(RST_REPORTS[*i]);
    if (!key_stop(ui, name))
        return false;
    if (ui.keys.up || ui.keys.down) {
        const auto *const end = std::end(RST_REPORTS);
        const auto *at = std::find(std::begin(RST_REPORTS), end, report);
        const std::ptrdiff_t n = std::size(RST_REPORTS);
        std::ptrdiff_t i = at == end ? 0 : at - std::begin(RST_REPORTS);
        if (at != end)
            i = std::clamp<std::ptrdiff_t>(i + (ui.keys.down ? 1 : -1), 0, n - 1);
        report = std::string(RST_REPORTS[i]);
    }
    return ui.keys.enter;
}

// A one-line box of the QSO row on the ring; true when Enter was pressed in it.
bool qso_box(UiState &ui, const char *id, std::string_view name, std::string &value, float width,
             bool mono) {
    if (mono)
        ImGui::PushFont(font(Face::Mono, 13));
    text_stop_begin(ui, name);
    const bool was_active = is_active(ImGui::GetID(id));
    input_text(ui.probes, id, name, value, {.width = width});
    const bool active = ImGui::IsItemActive();
    text_stop_end(ui, name);
    if (mono)
        ImGui::PopFont();
    return (was_active || active) && ui.keys.enter;
}

// The dial frequency. Dragging changes it at once (always within the range); a typed value is
// taken only on Enter or when the field is left, and only within the range, so a stray key
// never retunes the radio. True when Enter was pressed in it.
bool khz_field(RttyApp &app, UiState &ui) {
    // What the radio reports stands as read, outside the range too; the range holds what the
    // operator types (and the settings file, when it is read).
    double &dial = app.settings.dial_khz;
    if (!std::isfinite(dial))
        dial = DIAL_MIN_KHZ;
    const ImGuiID id = ImGui::GetID("##khz");
    // As the last frame left it: a Tab or a click elsewhere has let go of the field by now.
    const bool typing_before = ui.dial_typing;
    if (!is_active(id) && !typing_before)
        ui.dial_typed = dial;
    ImGui::SetNextItemWidth(KHZ_W);
    text_stop_begin(ui, "khz");
    const bool changed =
        drag(ui.probes, "##khz", "khz", ui.dial_typed, 0.1f, "%.1f", &DIAL_MIN_KHZ, &DIAL_MAX_KHZ);
    ui.dial_typing = is_typing(id);
    const bool typing = typing_before || ui.dial_typing;
    // With a radio connected the field follows it, except while the operator types or drags;
    // the value they leave it at tunes the radio.
    app.rig.set_dial_editing(ImGui::IsItemActive());
    text_stop_end(ui, "khz");
    if (changed && !typing)
        dial = std::round(ui.dial_typed * 10.0) / 10.0;
    const bool enter = typing_before && ui.keys.enter;
    if (!ImGui::IsItemDeactivatedAfterEdit())
        return enter;
    if (typing && ui.keys.escape) {
        ui.dial_typed = dial;
        return false;
    }
    if (typing) {
        if (!(ui.dial_typed >= DIAL_MIN_KHZ && ui.dial_typed <= DIAL_MAX_KHZ)) {
            app.status.say(fmt::format("Frequenza non valida: da {:.1f} a {:.1f} kHz", DIAL_MIN_KHZ,
                                       DIAL_MAX_KHZ));
            ui.dial_typed = dial;
            return false; // nothing saved with a frequency the operator did not mean
        }
        dial = std::round(ui.dial_typed * 10.0) / 10.0;
    }
    app.tune_rig(dial);
    return enter;
}

void label(std::string_view s) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text(s);
    ImGui::SameLine();
}

void qso_row(RttyApp &app, UiState &ui) {
    // The row is edited in a copy, handed back when a field changed it.
    QsoEntry q = app.logbook.row();
    ImGui::AlignTextToFramePadding();
    strong("QSO");
    label("Nominativo");
    // Enter in any of the row's boxes saves the QSO, as the button does.
    bool save = qso_box(ui, "##call", "call", q.call, 90, true);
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
    save = qso_box(ui, "##name", "name", q.name, 80, false) || save;
    label("QTH");
    save = qso_box(ui, "##qth", "qth", q.qth, 90, false) || save;
    if (contest_name(app.settings).empty()) {
        label("RST inv.");
        save = rst_combo(ui, "rsts", q.rst_sent) || save;
        label("ric.");
        save = rst_combo(ui, "rstr", q.rst_rcvd) || save;
    } else {
        // In a contest the reports give way to the exchanges.
        label("Inv.");
        save = qso_box(ui, "##exch_sent", "exch_sent", q.exch_sent, EXCHANGE_W, true) || save;
        label("Ric.");
        save = qso_box(ui, "##exch_rcvd", "exch_rcvd", q.exch_rcvd, EXCHANGE_W, true) || save;
    }
    app.logbook.set_row(q);
    // On a narrow window (a contest's exchanges are wider than the reports) the frequency and
    // the button go on together below rather than past the edge.
    const ImGuiStyle &style = ImGui::GetStyle();
    const float rest = ImGui::CalcTextSize("kHz").x + KHZ_W +
                       ImGui::CalcTextSize(glyphs("💾 Salva QSO").c_str()).x +
                       2 * style.FramePadding.x + 3 * style.ItemSpacing.x;
    same_line_if_fits(rest + style.ItemSpacing.x);
    ImGui::AlignTextToFramePadding();
    text("kHz");
    ImGui::SameLine();
    save = khz_field(app, ui) || save;
    ImGui::SameLine();
    save = button(ui.probes, "save_qso", "💾 Salva QSO") || save;
    save = (key_stop(ui, "save_qso") && (ui.keys.space || ui.keys.enter)) || save;
    const auto warning = [&](const std::string &text, std::string_view name) {
        ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
        const float w = ImGui::CalcTextSize(glyphs(text).c_str()).x;
        ImGui::PopFont();
        same_line_if_fits(w);
        ImGui::AlignTextToFramePadding();
        small_text(ui.probes, name, text, WARNING_COLOUR);
    };
    if (app.logbook.logger_error())
        warning(*app.logbook.logger_error(), "logger_error");
    if (!ui.qso_warning.empty())
        warning(ui.qso_warning, "qso_warning");

    if (save) {
        // Back to the transmit box for the next over; a callsign still missing is asked for.
        const bool blank = trim_white(q.call).empty();
        const bool contest = !contest_name(app.settings).empty();
        const std::vector<QsoEntry> &log = app.logbook.entries();
        const std::size_t before = log.size();
        app.save_qso();
        if (blank)
            want_focus(ui, "call");
        else
            ui.tx_box.refocus = true;
        // Saved all the same: the exchange may come later, in the log or from the logger.
        if (log.size() > before)
            ui.qso_warning =
                contest && trim_white(log.back().exch_rcvd).empty()
                    ? fmt::format("QSO con {} salvato senza lo scambio ricevuto («Ric.» vuoto)",
                                  log.back().call)
                    : std::string();
    }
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
