/*
 * Draws one row 30 pixels high in each frame from the state of the application, and turns clicks
 * into calls on RttyApp or flipped flags in UiState. The left part flows from item to item with
 * SameLine. The right part is measured first and placed from the right edge inwards: theme button,
 * clock, recording mark, then the radio text in whatever room remains after the source choice.
 * Menu operations and source changes are noted while their widgets are drawn and carried out
 * afterwards.
 */
#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/theme.h"
#include "dsp/sample_rate.h"

#include <array>
#include <chrono>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>
#include <string>
#include <string_view>
#include <utility>

// The top bar: logo, name, File menu, window buttons, source choice, theme, clock, recording.
namespace telvik::ui {

// Needs a current ImGui window, whose width decides where the right-hand items go. Between frames
// it relies on ui for the logo and the three window flags; the rest is read from app afresh.
void top_bar(RttyApp &app, UiState &ui) {
    Probes &probes = ui.probes;
    constexpr float ROW = 30.0f;
    // The row's fixed upper edge. All heights are worked out from it, because the cursor moves
    // with each item: a widget 24 high starts at top + (30 - 24) / 2 = top + 3.
    const float top = ImGui::GetCursorPosY();
    // Text after a framed widget is moved down to the widget's text line; undo that here,
    // every item is centred in the row on its own.
    auto centre = [&](float h) { ImGui::SetCursorPosY(top + (ROW - h) / 2); };
    auto centre_text = [&](float h) {
        centre(h);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - line_text_offset());
    };
    const float frame_h = ImGui::GetFrameHeight();

    // The flag is set before the attempt, so a platform without a logo, or a load that fails, is
    // not tried again in every frame. The texture then stays empty and the row starts with the
    // name.
    if (!ui.logo_made) {
        ui.logo_made = true;
        const Platform &platform = app.platform;
        if (platform.textures && platform.load_logo) {
            if (auto logo = platform.load_logo())
                ui.logo_texture = platform.textures->create("logo", *logo, true);
        }
    }
    if (ui.logo_texture) {
        centre(ROW);
        ImGui::Image(texture_id(*ui.logo_texture), ImVec2(ROW, ROW));
        ImGui::SameLine();
    }
    // The font is pushed before centring, since GetTextLineHeight measures the current font.
    ImGui::PushFont(font(Face::Sans, 18));
    centre_text(ImGui::GetTextLineHeight());
    strong("Telvik", rgb(255, 80, 90));
    ImGui::PopFont();
    probe(probes, "program_name", "Telvik");
    ImGui::SameLine();
    vertical_separator(top, ROW);

    centre(frame_h);
    if (button(probes, "file", "File"))
        ImGui::OpenPopup("##file");
    // The menu drops down from the button's lower edge, not over the button at the pointer.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y));
    if (ImGui::BeginPopup("##file")) {
        using Op = void (RttyApp::*)();
        // Stays null unless an entry is clicked in this frame; the call waits until EndPopup has
        // closed the popup's scope.
        Op op = nullptr;
        const auto entry = [&](std::string_view name, std::string_view label, Op then) {
            if (menu_item(probes, name, label))
                op = then;
        };
        entry("file.open", "📂 Apri registrazione WAV…", &RttyApp::open_file);
        // Both captions share one probe name and one operation, so the entry keeps its identity
        // when recording starts or stops.
        entry("file.record",
              app.source.recorder() ? "⏹ Ferma registrazione"
                                    : "⏺ Registra l'audio ricevuto…",
              &RttyApp::toggle_record);
        entry("file.save", "💾 Salva il testo ricevuto…", &RttyApp::save_text);
        entry("file.adif", "📤 Esporta registro ADIF…", &RttyApp::export_adif);
        entry("file.cabrillo", "Esporta Cabrillo…", &RttyApp::export_cabrillo);
        ImGui::Separator();
        if (menu_item(probes, "file.quit", "Esci"))
            app.request_close();
        // The menu has closed itself; its operation may open a dialog of its own.
        ImGui::EndPopup();
        if (op != nullptr)
            (app.*op)();
    }
    ImGui::SameLine();
    centre(frame_h);
    if (button(probes, "settings", "⚙ Impostazioni"))
        ui.show_settings = !ui.show_settings;
    ImGui::SameLine();
    centre(frame_h);
    const std::string log_caption = fmt::format("📒 Registro ({})", app.logbook.entries().size());
    // ImGui takes the button's identity from "###log" alone. Without it a new QSO would change the
    // count, hence the identity, and a press under way would be lost.
    if (button(log_caption + "###log"))
        ui.show_log = !ui.show_log;
    probe(probes, "log", log_caption);
    ImGui::SameLine();
    centre(frame_h);
    if (button(probes, "guide", "❓ Guida"))
        ui.show_guide = !ui.show_guide;
    ImGui::SameLine();
    vertical_separator(top, ROW);

    centre_text(ImGui::GetTextLineHeight());
    ImGui::TextUnformatted("Sorgente:");
    // open_file selects the file source itself when it loads one.
    const Source before = app.source.kind();
    Source chosen = before;
    constexpr std::array<std::pair<Source, std::string_view>, 3> SOURCES{{
        {Source::Soundcard, "🎧 Scheda audio"},
        {Source::Demo, "▶ Demo"},
        {Source::File, "📁 File"},
    }};
    for (const auto &[value, label] : SOURCES) {
        ImGui::SameLine();
        centre_text(ImGui::GetTextLineHeight());
        // The probe name carries the enum's number, so renumbering Source renames the probes. The
        // explicit size keeps each entry as wide as its text instead of filling the row.
        const bool clicked = selectable(probes, fmt::format("source.{}", static_cast<int>(value)),
                                        label, app.source.kind() == value,
                                        ImGui::CalcTextSize(glyphs(label).c_str()), label);
        if (!clicked)
            continue;
        // Choosing File with no samples loaded asks for a file and leaves `chosen` alone, so
        // select_source is not called below. With samples present it is an ordinary switch.
        if (value == Source::File && app.source.file_samples() == 0)
            app.open_file();
        else
            chosen = value;
    }
    // Clicking the source already in use leaves the two equal and does nothing.
    if (chosen != before)
        app.select_source(chosen);
    // Converted from screen to window coordinates, the ones SameLine and `right` use.
    const float sources_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;

    // Right-aligned: theme switch at the edge, the clock before it.
    const std::string theme = glyphs(app.settings.dark ? "☀" : "🌙");
    const std::string utc_text = fmt::format(
        "{:%H:%M:%S} UTC", fmt::gmtime(std::chrono::system_clock::to_time_t(app.clock.now().utc)));
    const ImGuiStyle &style = ImGui::GetStyle();
    // The sun's rays need more than the body size to read as a sun.
    ImFont *symbol = font(Face::Sans, 18);
    // Text is measured with the font it will be drawn in; measuring with the body font would
    // misplace everything to the left of the button.
    ImGui::PushFont(symbol);
    const float theme_w = ImGui::CalcTextSize(theme.c_str()).x + 2 * style.FramePadding.x;
    const float theme_h = ImGui::GetFrameHeight();
    ImGui::PopFont();
    ImFont *mono = font(Face::Mono, BODY_SIZE);
    ImGui::PushFont(mono);
    const float clock_w = ImGui::CalcTextSize(utc_text.c_str()).x;
    ImGui::PopFont();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // With right = 1200, a button 34 wide, spacing 8 and a clock 90 wide, the clock starts at 1200
    // - 34 - 8 - 90 = 1068.
    const float clock_x = right - theme_w - style.ItemSpacing.x - clock_w;
    float left_of = clock_x; // the next right-aligned item ends before this
    // With no recorder `left_of` stays at the clock, and the radio text gains the room.
    if (const WavWriter *recorder = app.source.recorder()) {
        const std::string rec = glyphs(
            fmt::format("⏺ REC {:.0f}s", recorder->samples() / static_cast<double>(SAMPLE_HZ)));
        left_of -= style.ItemSpacing.x + ImGui::CalcTextSize(rec.c_str()).x;
        ImGui::SameLine(left_of);
        centre_text(ImGui::GetTextLineHeight());
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 80, 80));
        ImGui::TextUnformatted(rec.c_str());
        ImGui::PopStyleColor();
        probe(probes, "rec", rec);
    }
    // The radio: its dial and mode, or why it cannot be reached.
    if (const std::string rig = rig_status_text(app.rig.status()); !rig.empty()) {
        // A long reason is cut to the room left; the whole of it shows on hovering.
        const float room = left_of - style.ItemSpacing.x - (sources_end + style.ItemSpacing.x);
        // The room leaves one gap at either end: with left_of = 900, sources_end = 600 and spacing
        // 8 it is 892 - 608 = 284.
        std::string shown = glyphs(rig);
        if (ImGui::CalcTextSize(shown.c_str()).x > room) {
            std::string kept = shown;
            do {
                do
                    kept.pop_back(); // whole UTF-8 characters
                while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80);
                shown = kept + "…";
            } while (!kept.empty() && ImGui::CalcTextSize(shown.c_str()).x > room);
        }
        // Measured again because the text may have been shortened; it ends one gap before the item
        // on its right.
        left_of -= style.ItemSpacing.x + ImGui::CalcTextSize(shown.c_str()).x;
        ImGui::SameLine(left_of);
        centre_text(ImGui::GetTextLineHeight());
        const bool failed = app.rig.status().state == RigState::Failed;
        ImGui::PushStyleColor(ImGuiCol_Text, failed ? WARNING_COLOUR : ink());
        ImGui::TextUnformatted(shown.c_str());
        ImGui::PopStyleColor();
        if (shown != glyphs(rig))
            tooltip(rig);
        probe(probes, "rig", rig);
    }
    // SameLine with an offset counts from the window's left edge, so the clock lands here whether
    // or not the items before it were drawn.
    ImGui::SameLine(clock_x);
    ImGui::PushFont(mono);
    centre_text(ImGui::GetTextLineHeight());
    ImGui::TextUnformatted(utc_text.c_str());
    ImGui::PopFont();
    probe(probes, "clock", utc_text);
    ImGui::SameLine(right - theme_w);
    centre(theme_h);
    ImGui::PushFont(symbol);
    const bool switch_theme = ImGui::Button(theme.c_str());
    ImGui::PopFont();
    // Recorded before the switch below, so the probe names the symbol that was drawn in this
    // frame.
    probe(probes, "theme", app.settings.dark ? "☀" : "🌙");
    if (switch_theme) {
        app.settings.dark = !app.settings.dark;
        // Replaces the whole style, so no pushed colour or style variable may be pending here: its
        // later pop would put a value of the old look back.
        apply_theme(app.settings.dark);
    }
    tooltip("Tema chiaro/scuro");
    // The last item was centred by its own height, so the cursor is set explicitly to let what
    // follows start below the full row: top + 30 + 6 with the theme's spacing.
    ImGui::SetCursorPosY(top + ROW + ImGui::GetStyle().ItemSpacing.y);
}

} // namespace telvik::ui
