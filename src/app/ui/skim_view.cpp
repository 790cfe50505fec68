#include "app/ui/skim_view.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/mark_range.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

namespace telvik::ui {

namespace {

constexpr ImU32 CHANNEL_MARK_COLOUR = IM_COL32(120, 230, 255, 220);
constexpr float CHANNEL_LABEL_SIZE = 13.0f;
constexpr std::size_t RECENT_SHOWN = 6;

// The calls heard on a channel, newest first, a duplicate in the warning colour and struck
// through as in the heard list.
void channel_calls(RttyApp &app, const SkimChannel &ch) {
    bool first = true;
    for (auto it = ch.calls.rbegin(); it != ch.calls.rend(); ++it) {
        if (!first)
            ImGui::SameLine();
        first = false;
        const bool dupe = app.is_dupe(*it);
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(dupe ? WARNING_COLOUR : ink()), "%s",
                           it->c_str());
        if (dupe) {
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            const float y = (a.y + b.y) / 2;
            ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, y), ImVec2(b.x, y), WARNING_COLOUR,
                                                1.5f);
        }
    }
    if (first)
        ImGui::TextDisabled("—");
}

void server_state(RttyApp &app) {
    const SkimService &skim = app.skim;
    if (const auto &error = skim.server_error()) {
        small_text(fmt::format("Server spot non avviato ({}:{}): {}", app.settings.spot_address,
                               app.settings.spot_port, *error),
                   WARNING_COLOUR, true);
    } else if (const SpotServer *server = skim.server()) {
        small_text(fmt::format("Server spot su {}:{}, logger collegati: {}",
                               app.settings.spot_address, server->port(), server->logged_in()),
                   weak(), true);
    }
}

// The skimmer's own settings: how many channels at most, and the spot server's port. Applied
// when the operator presses Enter or leaves the field, so the server is not moved at every
// digit typed.
void skim_settings(RttyApp &app, UiState &ui) {
    Settings &s = app.settings;
    int channels = static_cast<int>(s.skimmer_channels);
    if (input_int(ui.probes, "Canali al massimo", "skim.channels", channels, 1, 4, 90))
        s.skimmer_channels = static_cast<std::uint32_t>(
            std::clamp(channels, static_cast<int>(SKIMMER_CHANNELS_RANGE.lo),
                       static_cast<int>(SKIMMER_CHANNELS_RANGE.hi)));
    int port = s.spot_port;
    if (input_int(ui.probes, "Porta spot", "skim.port", port, 0, 0, 90,
                  ImGuiInputTextFlags_EnterReturnsTrue) ||
        ImGui::IsItemDeactivatedAfterEdit())
        if (port >= 1 && port <= 65535)
            s.spot_port = static_cast<std::uint16_t>(port);
    tooltip("Porta TCP del server di segnalazioni (DX cluster) per il logger; "
            "ascolta solo su questo computer");
}

// The last spots handed to the loggers, newest first.
void recent_spots(const RttyApp &app) {
    const auto &spots = app.skim.recent_spots();
    if (spots.empty())
        return;
    space(6);
    strong("Ultime segnalazioni");
    ImGui::PushFont(font(Face::Mono, 12));
    std::size_t shown = 0;
    for (auto it = spots.rbegin(); it != spots.rend() && shown < RECENT_SHOWN; ++it, ++shown) {
        const std::time_t t = std::chrono::system_clock::to_time_t(it->utc);
        const std::string line = fmt::format("{:%H%M}Z {:>9.1f} {:<10} {:>3} dB", fmt::gmtime(t),
                                             it->khz, it->call, it->snr_db);
        ImGui::TextUnformatted(line.c_str());
    }
    ImGui::PopFont();
}

} // namespace

void skim_switch(RttyApp &app, UiState &ui) {
    ImGui::Checkbox("Skimmer", &app.settings.skimmer);
    probe(ui.probes, "skimmer", app.settings.skimmer ? "on" : "off");
    tooltip("Decodifica insieme ogni stazione RTTY della banda passante e passa i nominativi "
            "che chiamano CQ al logger");
}

void skim_channels(RttyApp &app, UiState &ui) {
    strong("Canali");
    probe_window(ui.probes, "canali");
    server_state(app);
    skim_settings(app, ui);
    space(4);
    const Skimmer *skimmer = app.skim.skimmer();
    if (skimmer == nullptr || skimmer->channels().empty()) {
        ImGui::TextDisabled("Nessuna stazione trovata");
        recent_spots(app);
        return;
    }
    std::optional<double> tune_to;
    constexpr ImGuiTableFlags FLAGS =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("##canali_table", 3, FLAGS)) {
        ImGui::TableSetupColumn("Mark");
        ImGui::TableSetupColumn("S/R");
        ImGui::TableSetupColumn("Nominativi e ultima riga", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        std::vector<const SkimChannel *> rows;
        for (const SkimChannel &ch : skimmer->channels())
            rows.push_back(&ch);
        std::sort(rows.begin(), rows.end(), [](const SkimChannel *a, const SkimChannel *b) {
            return a->demod.mark < b->demod.mark;
        });
        for (const SkimChannel *ch : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushID(static_cast<int>(ch->id));
            const std::string mark = fmt::format("{:.0f}", ch->demod.mark);
            if (selectable(
                    ui.probes, "canale" + mark, mark, ch->demod.mark == app.settings.demod.mark,
                    ImVec2(0, 0), ch->calls.empty() ? "" : ch->calls.back(),
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                tune_to = ch->demod.mark;
            tooltip("Sintonizza qui il ricevitore principale");
            ImGui::TableNextColumn();
            ImGui::Text("%.0f dB", ch->snr_db);
            ImGui::TableNextColumn();
            channel_calls(app, *ch);
            ImGui::PushFont(font(Face::Mono, BODY_SIZE));
            ImGui::TextUnformatted(ch->line.empty() ? ch->last_line.c_str() : ch->line.c_str());
            ImGui::PopFont();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    recent_spots(app);
    if (tune_to) {
        DemodSettings &d = app.settings.demod;
        d.shift = skimmer->options().shift;
        d.mark = pull_mark(*tune_to, d.shift);
    }
}

void skim_marks(const RttyApp &app, ImDrawList *draw, const WaterfallGeometry &g) {
    const Skimmer *skimmer = app.skim.skimmer();
    if (skimmer == nullptr)
        return;
    ImFont *label = font(Face::Sans, CHANNEL_LABEL_SIZE);
    if (label == nullptr)
        label = ImGui::GetFont();
    const float top = g.picture_top();
    for (const SkimChannel &ch : skimmer->channels()) {
        const float x = g.x_of(ch.demod.mark);
        const float x_space = g.x_of(ch.demod.mark + ch.demod.shift);
        draw->AddLine(ImVec2(x, top), ImVec2(x_space, top), CHANNEL_MARK_COLOUR, 3.0f);
        draw->AddTriangleFilled(ImVec2(x - 4, top), ImVec2(x + 4, top), ImVec2(x, top + 6),
                                CHANNEL_MARK_COLOUR);
        const std::string text =
            ch.calls.empty() ? fmt::format("{:.0f}", ch.demod.mark) : ch.calls.back();
        draw->AddText(label, CHANNEL_LABEL_SIZE, ImVec2(x + 5, top + 2), CHANNEL_MARK_COLOUR,
                      text.c_str());
    }
}

} // namespace telvik::ui
