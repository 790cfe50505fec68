#include "app/ui/panels.h"

#include "app/settings_choices.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "settings/macro.h"
#include "settings/qso_log.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The floating windows: settings, log and guide, each drawn while its flag is set. What was
// asked inside a window is carried out right after it.
namespace telvik::ui {

namespace {

constexpr float LIST_WIDTH = 260;
constexpr float MACRO_AREA_MAX = 220, MACRO_LABEL_WIDTH = 80;
constexpr float LOG_AREA_MAX = 380;
constexpr int SETTINGS_PLACE = 0, LOG_PLACE = 1, GUIDE_PLACE = 2; // see cascade_position

// A row of labels of which the one matching `value` is highlighted; a click chooses it.
template <typename T, std::size_t N>
void choice_row(UiState &ui, std::string_view place, T &value,
                const std::array<std::pair<T, const char *>, N> &options) {
    ImGui::PushID(place.data(), place.data() + place.size()); // the PTT and FSK rows share names
    for (std::size_t i = 0; i < N; ++i) {
        const auto &[v, label] = options[i];
        const ImVec2 size = ImGui::CalcTextSize(label);
        if (i > 0) // a label that does not fit goes on the next line, whole
            same_line_if_fits(size.x);
        if (selectable(ui.probes, fmt::format("{}/{}", place, label), label, value == v, size))
            value = v;
    }
    ImGui::PopID();
}

// A drop-down of fixed entries; shows the current one's text.
template <typename T, std::size_t N>
void enum_combo(UiState &ui, const char *id, std::string_view place, T &value,
                const std::array<std::pair<T, const char *>, N> &options, float width) {
    // Stays empty when `value` matches none of the options; the drop-down then shows no text and
    // marks no entry.
    const char *shown = "";
    for (const auto &[v, label] : options)
        if (v == value)
            shown = label;
    // With a width of 0 the size is left to the toolkit or to a SetNextItemWidth call made by the
    // caller.
    if (width > 0) // never past the window's edge
        ImGui::SetNextItemWidth(std::min(width, ImGui::GetContentRegionAvail().x));
    if (const auto i = combo(
            ui.probes, id, place, shown, N, [&](std::size_t k) { return options[k].second; },
            [&](std::size_t k) { return options[k].first == value; }))
        value = options[*i].first;
}

// A drop-down of `names` headed by `none_label` (none chosen); shows `current`, or none_label,
// also a name not in the list. True, with `current` replaced, when an entry other than the
// current one was chosen.
bool name_combo(UiState &ui, const char *id, std::string_view place,
                std::optional<std::string> &current, const std::vector<std::string> &names,
                std::string_view none_label) {
    // Entry 0 is none_label, so entry k stands for names[k - 1]. With two names there are three
    // entries, and choosing entry 2 gives names[1].
    const auto chosen = combo(
        ui.probes, id, place, current ? std::string_view(*current) : none_label, names.size() + 1,
        [&](std::size_t k) { return k == 0 ? none_label : std::string_view(names[k - 1]); },
        [&](std::size_t k) { return k == 0 ? !current : current == names[k - 1]; });
    if (!chosen)
        return false;
    std::optional<std::string> choice;
    if (*chosen > 0)
        choice = names[*chosen - 1];
    // Choosing the entry already in force reports no change, so a caller does not reopen a device
    // for it.
    if (choice == current)
        return false;
    current = std::move(choice);
    return true;
}

// A checkbox after the row's last item: on the same line where it fits.
bool checkbox_beside(UiState &ui, std::string_view label, bool &value) {
    const std::string shown = glyphs(label);
    same_line_if_fits(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                      ImGui::CalcTextSize(shown.c_str()).x);
    return checkbox(ui.probes, label, value);
}

std::vector<std::string> names_of(const NameLister &list) {
    // Calling an empty std::function throws, so a lister that was never set counts as an empty
    // list.
    return list ? list() : std::vector<std::string>{};
}

// Contest operation and the hand-off of every QSO to the operator's logger.
void contest_tab(RttyApp &app, UiState &ui) {
    Settings &s = app.settings;
    small_text("Con il nome del contest compilato, il QSO ha «Inv.» e «Ric.» per gli scambi, "
               "i numeri progressivi avanzano a ogni QSO salvato e il registro si esporta in "
               "Cabrillo. Vuoto: nessun contest.",
               weak(), true);
    if (begin_grid("##contest")) {
        grid_label("Contest (nome Cabrillo)");
        // Cabrillo names are upper case (CQ-WW-RTTY).
        input_text(ui.probes, "##contest", "contest", s.contest,
                   {.hint = "es. CQ-WW-RTTY", .flags = ImGuiInputTextFlags_CharsUppercase});
        grid_label("Scambio da inviare");
        input_text(ui.probes, "##exchange", "contest_exchange", s.contest_exchange);
        grid_label("Prossimo numero");
        input_u32(ui.probes, "##serial", "contest_serial", s.contest_serial, 120);
        s.contest_serial = std::max(s.contest_serial, std::uint32_t{1});
        end_grid();
    }
    small_text("Variabili delle macro: <NR> il prossimo numero (001), <EXCH> lo scambio da "
               "inviare. Inviare una macro non fa avanzare il numero; salvare un QSO sì.",
               weak(), true);

    heading("Logger");
    checkbox(ui.probes, "Invia ogni QSO al logger (UDP)", s.logger_udp);
    ImGui::BeginDisabled(!s.logger_udp);
    if (begin_grid("##logger")) {
        grid_label("Host");
        input_text(ui.probes, "##logger_host", "logger_host", s.logger_host);
        grid_label("Porta");
        int port = s.logger_port;
        if (input_int(ui.probes, "##logger_port", "logger_port", port, 1, 100, 120))
            s.logger_port = static_cast<std::uint16_t>(std::clamp(port, 1, 65535));
        end_grid();
    }
    ImGui::EndDisabled();
    small_text("Ogni QSO salvato parte come un datagramma UDP con il suo record ADIF, come lo "
               "accettano i programmi di log.",
               weak(), true);
    if (app.logbook.logger_error())
        small_text(*app.logbook.logger_error(), WARNING_COLOUR, true);
}

// The 0 entry is shown as the model's default speed, the others in baud.
constexpr std::array<int, 9> RIG_SPEEDS{0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr float MODEL_LIST_HEIGHT = 150;

// Used both for the chosen model and for the list, so the two show a model in the same words.
std::string model_text(const RigModelInfo &m) {
    return fmt::format("{} {} ({})", m.maker, m.name, m.model);
}

// How the rig is reached, and for a model the model chosen and the words searched for.
void rig_kind_grid(UiState &ui, RigOptions &r) {
    if (!begin_grid("##rig"))
        return;
    grid_label("Radio");
    enum_combo(ui, "##rig_kind", "rig_kind", r.kind,
               std::array<std::pair<RigKind, const char *>, 3>{{
                   {RigKind::None, "Nessuno"},
                   {RigKind::Model, "Modello Hamlib"},
                   {RigKind::Rigctld, "rigctld in rete"},
               }},
               LIST_WIDTH);
    if (r.kind == RigKind::Model) {
        grid_label("Modello");
        const RigModelInfo *chosen = rig_model(r.model);
        const std::string model = chosen ? model_text(*chosen) : std::string();
        text(ui.probes, "rig_model", chosen ? model : std::string("nessuno scelto"), model);
        grid_label("Cerca");
        input_text(ui.probes, "##rig_search", "rig_search", ui.rig.search,
                   {.width = LIST_WIDTH, .hint = "costruttore e modello"});
    }
    end_grid();
}

// A rig model: the models matching the search, then the serial port and its speed.
void rig_model_section(UiState &ui, RigOptions &r) {
    const std::vector<const RigModelInfo *> found = rig_models_matching(ui.rig.search);
    ImGui::BeginChild("##rig_models", ImVec2(0, MODEL_LIST_HEIGHT), true);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(found.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const RigModelInfo &m = *found[static_cast<std::size_t>(i)];
            const std::string label = model_text(m);
            ImGui::PushID(m.model);
            if (selectable(ui.probes, fmt::format("rig_models/{}", m.model), label,
                           m.model == r.model, ImVec2(0, 0), label))
                r.model = m.model;
            ImGui::PopID();
        }
    ImGui::EndChild();
    probe(ui.probes, "rig_models");
    if (!begin_grid("##rig_serial"))
        return;
    grid_label("Porta seriale");
    ImGui::SetNextItemWidth(LIST_WIDTH);
    std::optional<std::string> port;
    if (!r.serial.empty())
        port = r.serial;
    if (name_combo(ui, "##rig_port", "rig_port", port, names_of(ui.devices.ports), "Nessuna"))
        r.serial = port.value_or("");
    grid_label("Velocità");
    ImGui::SetNextItemWidth(LIST_WIDTH);
    const auto speed_text = [](int v) {
        return v == 0 ? std::string("Predefinita del modello") : fmt::format("{} baud", v);
    };
    if (const auto i = combo(
            ui.probes, "##rig_speed", "rig_speed", speed_text(r.speed), RIG_SPEEDS.size(),
            [&](std::size_t k) { return speed_text(RIG_SPEEDS[k]); },
            [&](std::size_t k) { return RIG_SPEEDS[k] == r.speed; }))
        r.speed = RIG_SPEEDS[*i];
    end_grid();
}

// rigctld: its host and TCP port. True while one of the two is being typed into.
bool rig_net_section(UiState &ui, RigOptions &r) {
    if (!begin_grid("##rig_net"))
        return false;
    grid_label("Host");
    input_text(ui.probes, "##rig_host", "rig_host", r.host, {.width = LIST_WIDTH});
    bool typing = ImGui::IsItemActive();
    // An empty host can reach nothing: back to the default once typing ends.
    if (!ImGui::IsItemActive() && r.host.empty())
        r.host = RigOptions{}.host;
    grid_label("Porta TCP");
    input_int(ui.probes, "##rig_tcp_port", "rig_tcp_port", r.tcp_port, 0, 100, 100);
    typing = typing || ImGui::IsItemActive();
    r.tcp_port = std::clamp(r.tcp_port, 1, 65535);
    end_grid();
    return typing;
}

// What the rig tab asked of the link, carried out right after it.
struct RigAsked {
    bool connect = false, disconnect = false;
};

// Connect or Disconnect, and the link's state beside it.
void rig_link_row(const RttyApp &app, UiState &ui, bool can_connect, RigAsked &asked) {
    if (app.rig.status().state != RigState::Off) {
        asked.disconnect = button(ui.probes, "rig_disconnect", "Disconnetti");
    } else {
        ImGui::BeginDisabled(!can_connect);
        asked.connect = button(ui.probes, "rig_connect", "Connetti");
        ImGui::EndDisabled();
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string state = rig_status_text(app.rig.status());
    if (app.rig.status().state == RigState::Failed)
        small_text(ui.probes, "rig_state", state, WARNING_COLOUR, true);
    else
        text(ui.probes, "rig_state", state.empty() ? std::string("Non collegata") : state, state);
}

// The "Radio (CAT)" tab: how the transceiver is reached, and the connection's state.
void rig_tab(RttyApp &app, UiState &ui) {
    RigOptions &r = app.settings.rig;
    const RigKind kind_before = r.kind;
    bool typing = false; // in the host or port field: the connection waits for the last key

    rig_kind_grid(ui, r);
    if (r.kind == RigKind::Model)
        rig_model_section(ui, r);
    else if (r.kind == RigKind::Rigctld)
        typing = rig_net_section(ui, r);

    const bool linked = app.rig.status().state != RigState::Off;
    const bool can_connect =
        r.kind == RigKind::Rigctld || (r.kind == RigKind::Model && rig_model(r.model) != nullptr);
    RigAsked asked;
    rig_link_row(app, ui, can_connect, asked);
    small_text("Con una radio collegata la frequenza di «kHz» è quella della radio, e scriverne "
               "una sintonizza la radio. «rigctld in rete» serve quando la radio è già condivisa "
               "con altri programmi.",
               weak(), true);

    // Choosing no rig closes the link; another radio, host or port while linked connects
    // there instead.
    if (r.kind == RigKind::None && kind_before != RigKind::None)
        asked.disconnect = true;
    else if (linked && !typing && !asked.disconnect && app.rig.status().options &&
             *app.rig.status().options != r && can_connect)
        asked.connect = true;
    if (asked.disconnect)
        app.disconnect_rig();
    if (asked.connect)
        app.connect_rig();
}

// What the settings window asked for, carried out right after it.
struct SettingsAsked {
    bool new_input = false, new_output = false, refresh = false;
};

// The station's call, name and place, and the alphabet.
void station_section(UiState &ui, Settings &s) {
    if (!begin_grid("##station"))
        return;
    grid_label("Il mio nominativo");
    input_text(ui.probes, "##my_call", "my_call", s.my_call);
    grid_label("Il mio nome");
    input_text(ui.probes, "##my_name", "my_name", s.my_name);
    grid_label("Il mio QTH");
    input_text(ui.probes, "##my_qth", "my_qth", s.my_qth);
    grid_label("Alfabeto");
    enum_combo(ui, "##code", "code", s.codeset,
               std::array<std::pair<CodeSet, const char *>, 2>{
                   {{CodeSet::Us, "US (TTY)"}, {CodeSet::Ita2, "ITA2 (europeo)"}}},
               0.0f);
    end_grid();
}

// The sound cards in and out, and the output level. `route_fixed`: a transmission runs.
void audio_section(UiState &ui, Settings &s, bool route_fixed, SettingsAsked &asked) {
    heading("Audio");
    // Asked afresh in every frame, so a sound card plugged in shows up at once.
    const std::vector<std::string> inputs = names_of(ui.devices.inputs);
    const std::vector<std::string> outputs = names_of(ui.devices.outputs);
    if (begin_grid("##audio")) {
        grid_label("Ingresso (dalla radio)");
        ImGui::SetNextItemWidth(LIST_WIDTH);
        asked.new_input = name_combo(ui, "##in", "in", s.input_device, inputs, "Predefinito");
        grid_label("Uscita (verso la radio)");
        ImGui::SetNextItemWidth(LIST_WIDTH);
        // The route of a running transmission holds until it ends.
        ImGui::BeginDisabled(route_fixed);
        asked.new_output = name_combo(ui, "##out", "out", s.output_device, outputs, "Predefinito");
        ImGui::EndDisabled();
        grid_label("Livello di uscita");
        // Also a typed value (Ctrl+click) stays within the range: above 1 the tones clip.
        slider(ui.probes, "##tx_level", "tx_level", s.tx_level, 0.0f, 1.0f);
        s.tx_level = std::isnan(s.tx_level) ? 0.0f : std::clamp(s.tx_level, 0.0f, 1.0f);
        end_grid();
    }
    // A card plugged in, or a sound server started, since the window opened.
    asked.refresh = button(ui.probes, "refresh_devices", "Aggiorna");
    tooltip("Cerca di nuovo le schede audio");
}

// The PTT line and its polarity, inside the transmit grid.
void ptt_line_row(UiState &ui, Settings &s) {
    // PTT by command is shown among the lines but kept in a key of its own, so the stored line
    // stays one that every reader of the file knows.
    // The lines and their polarity on one row, the command on the next: each choice keeps its
    // label whole, and "Invertita" stays beside the lines it inverts.
    constexpr int BY_CAT = 3;
    int ptt_choice = s.ptt_cat ? BY_CAT : static_cast<int>(s.ptt_line);
    ImGui::AlignTextToFramePadding();
    choice_row(ui, "ptt_line", ptt_choice,
               std::array<std::pair<int, const char *>, 3>{{
                   {static_cast<int>(PttLine::Rts), "RTS"},
                   {static_cast<int>(PttLine::Dtr), "DTR"},
                   {static_cast<int>(PttLine::Both), "Entrambe"},
               }});
    if (!s.ptt_cat)
        checkbox_beside(ui, "Invertita", s.ptt_invert);
    ImGui::AlignTextToFramePadding();
    choice_row(ui, "ptt_line", ptt_choice,
               std::array<std::pair<int, const char *>, 1>{{
                   {BY_CAT, "CAT (comando alla radio)"},
               }});
    s.ptt_cat = ptt_choice == BY_CAT;
    if (!s.ptt_cat)
        s.ptt_line = static_cast<PttLine>(ptt_choice);
}

// The transmit grid: port, PTT, FSK and the time limit. `route_fixed`: a transmission runs.
void transmit_grid(UiState &ui, Settings &s, bool route_fixed) {
    const std::vector<std::string> ports = names_of(ui.devices.ports);
    const bool com = s.tx_port != TxPort::Sound;
    const bool software = com && s.fsk_method == FskMethod::Software;
    if (!begin_grid("##transmit"))
        return;
    ImGui::BeginDisabled(route_fixed);
    grid_label("Porta di trasmissione");
    enum_combo(ui, "##txport", "txport", s.tx_port,
               std::array<std::pair<TxPort, const char *>, 3>{{
                   {TxPort::Sound, "Audio (AFSK) dalla scheda"},
                   {TxPort::SoundAndCom, "Audio + FSK su COM (TxD)"},
                   {TxPort::Com, "Solo FSK su COM (TxD), niente audio"},
               }},
               LIST_WIDTH);
    grid_label("Porta COM (PTT e FSK)");
    name_combo(ui, "##pttp", "pttp", s.ptt_port, ports, "Nessuno (VOX)");
    grid_label("Linea PTT");
    ptt_line_row(ui, s);
    if (com) {
        grid_label("Metodo FSK");
        enum_combo(ui, "##fskm", "fskm", s.fsk_method,
                   std::array<std::pair<FskMethod, const char *>, 2>{{
                       {FskMethod::Software, "Software, bit per bit (consigliato)"},
                       {FskMethod::Uart, "UART della porta a 45 baud"},
                   }},
                   LIST_WIDTH);
    }
    if (software) {
        grid_label("Linea FSK");
        choice_row(ui, "fsk_line", s.fsk_line,
                   std::array<std::pair<FskLine, const char *>, 3>{
                       {{FskLine::TxD, "TxD"}, {FskLine::Rts, "RTS"}, {FskLine::Dtr, "DTR"}}});
        checkbox_beside(ui, "Inv. FSK", s.fsk_invert);
    }
    ImGui::EndDisabled();
    grid_label("Limite di trasmissione (minuti)");
    int limit = static_cast<int>(std::min<std::uint32_t>(s.tx_limit_minutes, 999));
    if (input_int(ui.probes, "##tx_limit", "tx_limit", limit, 1, 5, LIST_WIDTH / 3))
        s.tx_limit_minutes = static_cast<std::uint32_t>(std::clamp(limit, 0, 999));
    tooltip("Dopo questi minuti la trasmissione si chiude da sola; 0 = nessun limite");
    end_grid();
}

// The transmit grid, then what its choices mean: warnings and notes.
void transmit_section(UiState &ui, Settings &s, bool route_fixed) {
    heading("Trasmissione");
    transmit_grid(ui, s, route_fixed);
    if (s.ptt_cat && s.rig.kind == RigKind::None)
        small_text(ui.probes, "cat_warning", "Per il PTT via CAT scegli la radio in «Radio (CAT)».",
                   WARNING_COLOUR, true);
    // Drawn from this frame's values: a choice made in the grid above shows at once.
    if (s.tx_port != TxPort::Sound && s.fsk_method == FskMethod::Software) {
        // The transmission's own rule: PTT by command keys no line of the port.
        if (lines_clash(s.ptt_line, s.ptt_cat, s.fsk_line))
            small_text(ui.probes, "line_warning",
                       "La linea FSK e quella del PTT devono essere diverse.", WARNING_COLOUR,
                       true);
        small_text(ui.probes, "software_note",
                   "Il metodo software commuta il pin scelto bit per bit a 45,45 baud con "
                   "1,5 stop, quindi funziona anche con gli adattatori USB-seriale. Non "
                   "serve installare nulla.",
                   weak(), true);
    }
    small_text("Con «Solo FSK su COM» la radio è pilotata da un pin della porta e dalla "
               "scheda audio non esce nulla. Con «Audio (AFSK)» la porta serve solo per il "
               "PTT.",
               weak(), true);
    checkbox(ui.probes, "Diddle (LTRS) quando non c'è testo da inviare", s.diddle);
}

void reception_section(UiState &ui, Settings &s) {
    heading("Ricezione");
    checkbox(ui.probes, "Ora UTC all'inizio di ogni ricezione", s.timestamps);
    checkbox(ui.probes, "Salva automaticamente il testo ricevuto (cartella dati)", s.autosave_text);
}

// The eight macros, each a label and a text, in a list that scrolls past a few.
void macros_section(UiState &ui, Settings &s) {
    heading("Macro (F1–F8)");
    small_text("Variabili: <MYCALL> <MYNAME> <MYQTH> <CALL> <NAME> <RST> <UTC> <DATE> <NR> "
               "<EXCH>; <TX> inizia e <RX> chiude la trasmissione",
               weak(), true);
    const ImGuiStyle &style = ImGui::GetStyle();
    ImFont *mono = font(Face::Mono, 12);
    const float mono_h = mono != nullptr ? mono->FontSize : ImGui::GetTextLineHeight();
    // Two whole lines: the box shows its text also in its lower padding, where a third line
    // would be cut in half.
    const float text_box_h = 2 * mono_h + style.FramePadding.y;
    const float per_macro = ImGui::GetFrameHeight() + text_box_h + 2 * style.ItemSpacing.y;
    const float area = std::min(MACRO_AREA_MAX, static_cast<float>(s.macros.size()) * per_macro +
                                                    2 * style.WindowPadding.y);
    ImGui::BeginChild("##macros", ImVec2(0, area), false);
    for (std::size_t i = 0; i < s.macros.size(); ++i) {
        Macro &m = s.macros[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        text(fmt::format("F{}", i + 1));
        ImGui::SameLine();
        input_text(ui.probes, "##label", fmt::format("macro{}/label", i + 1), m.label,
                   {.width = MACRO_LABEL_WIDTH});
        ImGui::PushFont(mono);
        ImGui::InputTextMultiline("##text", &m.text, ImVec2(-FLT_MIN, text_box_h));
        ImGui::PopFont();
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (button(ui.probes, "restore_macros", "Ripristina le macro predefinite"))
        s.macros = default_macros();
}

// The "Generale" tab: station, audio, transmission, reception and macros.
void general_tab(RttyApp &app, UiState &ui, SettingsAsked &asked) {
    Settings &s = app.settings;
    const bool route_fixed = app.transmitting();
    station_section(ui, s);
    audio_section(ui, s, route_fixed, asked);
    transmit_section(ui, s, route_fixed);
    reception_section(ui, s);
    macros_section(ui, s);
}

void settings_window(RttyApp &app, UiState &ui) {
    SettingsAsked asked;
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(cascade_position(SETTINGS_PLACE), ImGuiCond_FirstUseEver);
    // Never taller than the main window, which it stays inside; the rest scrolls.
    const std::string title = glyphs("⚙ Impostazioni");
    ImGui::SetNextWindowSizeConstraints(ImVec2(200, 100), window_room(title, SETTINGS_PLACE));
    const bool settings_open = ImGui::Begin(title.c_str(), &ui.show_settings);
    keep_window_inside();
    if (settings_open) {
        probe_window(ui.probes, "settings_window");
        if (ImGui::BeginTabBar("##settings_tabs")) {
            if (tab_item(ui.probes, "tab_general", "Generale")) {
                general_tab(app, ui, asked);
                ImGui::EndTabItem();
            }
            if (tab_item(ui.probes, "tab_rig", "Radio (CAT)")) {
                rig_tab(app, ui);
                ImGui::EndTabItem();
            }
            if (tab_item(ui.probes, "tab_contest", "Contest")) {
                contest_tab(app, ui);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();

    if (asked.refresh)
        app.refresh_audio_devices(true);
    if (asked.new_input)
        app.open_input();
    if (asked.new_output)
        app.output_device_changed();
}

// One contact of the log, `k` its place in the log; its delete button sets `remove`.
void log_row(UiState &ui, const QsoEntry &e, std::size_t k, std::optional<std::size_t> &remove) {
    ImGui::PushID(static_cast<int>(k));
    ImGui::TableNextRow();
    auto cell = [](std::string_view s) {
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        text(s);
    };
    cell(e.date);
    cell(e.time);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::PushFont(font(Face::Mono, BODY_SIZE));
    strong(e.call);
    ImGui::PopFont();
    cell(fmt::format("{:.1f}", e.freq_khz));
    // A contest contact shows its exchanges where the others show their reports.
    cell(e.exch_sent.empty() ? e.rst_sent : e.exch_sent);
    cell(e.exch_rcvd.empty() ? e.rst_rcvd : e.exch_rcvd);
    cell(e.name);
    cell(e.qth);
    ImGui::TableNextColumn();
    if (button(ui.probes, fmt::format("delete{}", k), "🗑"))
        remove = k;
    tooltip("Elimina");
    ImGui::PopID();
}

// The log as a table under a row of headings; notes the height and width it wants.
void log_table(const RttyApp &app, UiState &ui, std::optional<std::size_t> &remove) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const float row_h = ImGui::GetFrameHeight() + 2 * style.CellPadding.y;
    const float height =
        std::min(LOG_AREA_MAX, static_cast<float>(app.logbook.entries().size() + 1) * row_h + 4);
    // What the window needs to show the whole list (up to its greatest height).
    ui.log_window.height = ImGui::GetCursorPosY() + height + style.WindowPadding.y;
    constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_BordersInnerV;
    // The list fills the window, however tall the operator made it.
    const float shown_h = std::max(ImGui::GetContentRegionAvail().y, 3 * row_h);
    if (ImGui::BeginTable("##log", 9, FLAGS, ImVec2(0, shown_h))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableNextRow();
        for (const char *h :
             {"Data", "UTC", "Nominativo", "kHz", "Inv.", "Ric.", "Nome", "QTH", ""}) {
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            strong(h);
        }
        // Newest first; only the rows in sight are laid out, so a long log costs nothing.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(app.logbook.entries().size()));
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const std::size_t k =
                    app.logbook.entries().size() - 1 - static_cast<std::size_t>(row);
                log_row(ui, app.logbook.entries()[k], k, remove);
            }
        ui.log_window.fit_width =
            table_fit_width() + 2 * style.WindowPadding.x + style.ScrollbarSize;
        ImGui::EndTable();
    }
}

void log_window(RttyApp &app, UiState &ui) {
    std::optional<std::size_t> remove;
    bool export_log = false;

    // The window opens, and grows with the list, as tall as the list (up to the list's greatest
    // height) and at least as wide as its table needs, inside the main window; the operator may
    // make it taller, shorter or wider. A table wider than the main window scrolls sideways.
    const std::string title = glyphs("📒 Registro QSO");
    ImGui::SetNextWindowPos(cascade_position(LOG_PLACE), ImGuiCond_FirstUseEver);
    const ImVec2 room = window_room(title, LOG_PLACE);
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(ui.log_window.fit_width, room.x), 100),
                                        room);
    LogWindowFit &fit = ui.log_window;
    if (fit.height > 0 && fit.height != fit.fitted_height) {
        ImGui::SetNextWindowSize(ImVec2(window_width(title, 640), std::min(fit.height, room.y)));
        fit.fitted_height = fit.height;
    } else if (fit.height <= 0) {
        ImGui::SetNextWindowSize(ImVec2(640, 0));
    }
    const bool log_open = ImGui::Begin(title.c_str(), &ui.show_log);
    keep_window_inside();
    if (log_open) {
        probe_window(ui.probes, "log_window");
        ImGui::AlignTextToFramePadding();
        const std::string count =
            app.logbook.entries().size() == 1
                ? std::string("1 collegamento")
                : fmt::format("{} collegamenti", app.logbook.entries().size());
        text(ui.probes, "log_count", count, count);
        ImGui::SameLine();
        export_log = button(ui.probes, "export_adif", "📤 Esporta ADIF…");
        if (app.logbook.error()) {
            // The list below is what is in memory; the file on disk is behind it.
            ImGui::PushStyleColor(ImGuiCol_Text, WARNING_COLOUR);
            ImGui::TextWrapped("%s", app.logbook.error()->c_str());
            ImGui::PopStyleColor();
            probe(ui.probes, "log_unsaved");
        }

        log_table(app, ui, remove);
    }
    ImGui::End();

    if (remove)
        app.delete_qso(*remove);
    if (export_log)
        app.export_adif();
}

constexpr std::string_view GUIDE[] = {
    "1. Collega l'uscita audio della radio all'ingresso della scheda audio e scegli «Scheda "
    "audio».",
    "2. Nella cascata, clicca sul tono più basso del segnale RTTY (Mark): le righe M e S devono "
    "stare sulle due tracce. Il clic destro mette lì lo Space.",
    "3. Oppure premi «Trova segnale automaticamente». L'AFC segue i piccoli spostamenti.",
    "4. Se il testo è confuso prova REV (inverte i toni) o un altro shift o velocità.",
    "5. Per trasmettere scrivi nella casella in basso e premi Invio, oppure usa le macro F1–F8. "
    "Esc ferma la trasmissione.",
    "6. I nominativi riconosciuti appaiono in giallo: cliccali per compilare il QSO, poi «Salva "
    "QSO». Il registro si esporta in ADIF.",
    "7. Da tastiera: Tab e Maiusc+Tab passano da un campo all'altro in basso; Spazio preme il "
    "pulsante segnato e le frecce cambiano il rapporto RST; Invio in un campo della riga QSO "
    "salva il QSO e torna alla casella di trasmissione. F12 trasmette o torna in ricezione.",
    "«Demo» genera un segnale di prova; «Prova in locale» decodifica ciò che trasmetti senza "
    "radio.",
};

void guide_window(UiState &ui) {
    ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(cascade_position(GUIDE_PLACE), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(glyphs("❓ Guida rapida").c_str(), &ui.show_guide)) {
        probe_window(ui.probes, "guide_window");
        ImGui::PushTextWrapPos(0.0f);
        for (const std::string_view line : GUIDE)
            text(line);
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

} // namespace

void windows(RttyApp &app, UiState &ui) {
    if (ui.show_settings)
        settings_window(app, ui);
    if (ui.show_log)
        log_window(app, ui);
    else
        ui.log_window.fitted_height = 0; // fitted to the list again when it reopens
    if (ui.show_guide)
        guide_window(ui);
}

} // namespace telvik::ui
