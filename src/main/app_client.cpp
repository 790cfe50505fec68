#include "main/app_client.h"

#include "app/rtty_app.h"
#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"
#include "app/ui/logo.h"
#include "app/ui/panel_layout.h"
#include "app/ui/theme.h"
#include "audio/portaudio_streams.h"
#include "main/gtk_file_dialogs.h"
#include "main/image_file.h"
#include "ptt/posix_serial_port.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace telvik {

namespace {

ImU32 rgb(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

// Vertical room between two items, on top of the style's item spacing.
void space(float px) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px);
}

// ImGui calls with a program text: the emoji go through the glyph translation first.
void text(std::string_view s) {
    const std::string g = ui::glyphs(s);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
}
bool button(std::string_view label, ImVec2 size = ImVec2(0, 0)) {
    return ImGui::Button(ui::glyphs(label).c_str(), size);
}
void tooltip(std::string_view s) {
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", ui::glyphs(s).c_str());
}

Platform make_platform(TextureHost &textures) {
    Platform p;
    p.textures = &textures;
    p.load_logo = [] { return ui::logo_rgba(); };
    p.apply_theme = [](bool dark) { ui::apply_theme(dark); };
    p.open_input = [](const std::optional<std::string> &device) {
        return open_audio_input(device);
    };
    p.write_image = [](const std::filesystem::path &path, const RgbaImage &image) {
        return write_image(path, image).has_value();
    };
    p.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    p.open_serial = open_posix_serial_port;
    p.open_dialog = gtk_open_dialog;
    p.save_dialog = gtk_save_dialog;
    return p;
}

// Until the panels' own drawing code exists, the window shows the receive side of the program:
// the top bar, the receiver state, the waterfall and the received text.
class AppClient final : public ui::WindowClient {
public:
    AppClient(TextureHost &textures, std::optional<std::filesystem::path> screenshot)
        : app_(make_platform(textures), std::move(screenshot)) {}

    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        app_.step(input.time);
        keys(input);

        layout_.begin_frame();
        layout_.begin_top("##top");
        space(2);
        top_bar(input);
        space(2);
        layout_.end();
        layout_.begin_bottom("##bottom");
        tx_panel();
        layout_.end();
        layout_.begin_right("##side", 310);
        controls();
        layout_.end();
        layout_.begin_central("##central");
        waterfall();
        space(4);
        rx_view();
        layout_.end();

        if (app_.end_frame())
            output.screenshot = true;
        if (input.screenshot)
            app_.screenshot_arrived(*input.screenshot);
        output.close = app_.close_requested;
    }

private:
    // Shortcuts work wherever the keyboard focus is; several presses of a key in one frame
    // count once.
    void keys(const ui::FrameInput &input) {
        for (int n = 1; n <= 8; ++n)
            if (input.pressed(ui::key_f(n)))
                app_.run_macro(static_cast<std::size_t>(n - 1));
        if (input.pressed(ui::KEY_ESCAPE) && app_.transmitting)
            app_.stop_tx();
        if (input.pressed(ui::KEY_F12)) {
            if (app_.transmitting)
                app_.stop_tx();
            else
                app_.start_tx();
        }
    }

    void top_bar(const ui::FrameInput &input) {
        constexpr float ROW = 30.0f;
        const float top = ImGui::GetCursorPosY();
        // Text after a framed widget is moved down to the widget's text line; undo that here,
        // every item is centred in the row on its own.
        auto centre = [&](float h) { ImGui::SetCursorPosY(top + (ROW - h) / 2); };
        auto centre_text = [&](float h) {
            centre(h);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() -
                                 ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset);
        };
        const float frame_h = ImGui::GetFrameHeight();

        if (app_.logo_texture) {
            centre(ROW);
            ImGui::Image(ui::texture_id(*app_.logo_texture), ImVec2(ROW, ROW));
            ImGui::SameLine();
        }
        ImGui::PushFont(ui::font(ui::Face::Sans, 18));
        centre_text(ImGui::GetTextLineHeight());
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 80, 90));
        ImGui::TextUnformatted("Telvik");
        ImGui::PopStyleColor();
        ImGui::PopFont();
        ImGui::SameLine();
        vertical_separator(top, ROW);

        centre(frame_h);
        if (ImGui::Button("File"))
            ImGui::OpenPopup("##file");
        if (ImGui::BeginPopup("##file")) {
            using Op = void (RttyApp::*)();
            Op op = nullptr;
            if (ImGui::MenuItem(ui::glyphs("📂 Apri registrazione WAV…").c_str()))
                op = &RttyApp::open_file;
            if (ImGui::MenuItem(ui::glyphs(app_.recorder ? "⏹ Ferma registrazione"
                                                         : "⏺ Registra l'audio ricevuto…")
                                    .c_str()))
                op = &RttyApp::toggle_record;
            if (ImGui::MenuItem(ui::glyphs("💾 Salva il testo ricevuto…").c_str()))
                op = &RttyApp::save_text;
            if (ImGui::MenuItem(ui::glyphs("📤 Esporta registro ADIF…").c_str()))
                op = &RttyApp::export_adif;
            ImGui::Separator();
            if (ImGui::MenuItem("Esci"))
                app_.close_requested = true;
            ImGui::EndPopup();
            if (op != nullptr)
                (app_.*op)();
        }
        ImGui::SameLine();
        centre(frame_h);
        if (button("⚙ Impostazioni"))
            app_.show_settings = !app_.show_settings;
        ImGui::SameLine();
        centre(frame_h);
        if (button(fmt::format("📒 Registro ({})###log", app_.log.size())))
            app_.show_log = !app_.show_log;
        ImGui::SameLine();
        centre(frame_h);
        if (button("❓ Guida"))
            app_.show_guide = !app_.show_guide;
        ImGui::SameLine();
        vertical_separator(top, ROW);

        centre_text(ImGui::GetTextLineHeight());
        ImGui::TextUnformatted("Sorgente:");
        // open_file selects the file source itself when it loads one.
        const Source before = app_.source;
        Source chosen = before;
        constexpr std::array<std::pair<Source, std::string_view>, 3> SOURCES{{
            {Source::Soundcard, "🎧 Scheda audio"},
            {Source::Demo, "▶ Demo"},
            {Source::File, "📁 File"},
        }};
        for (const auto &[value, label] : SOURCES) {
            ImGui::SameLine();
            centre_text(ImGui::GetTextLineHeight());
            const std::string g = ui::glyphs(label);
            if (!ImGui::Selectable(g.c_str(), app_.source == value, 0,
                                   ImGui::CalcTextSize(g.c_str())))
                continue;
            if (value == Source::File && app_.play_samples.empty())
                app_.open_file();
            else
                chosen = value;
        }
        if (chosen != before)
            app_.select_source(chosen);

        // Right-aligned: theme switch at the edge, the clock before it.
        const std::string theme = ui::glyphs(app_.settings.dark ? "☀" : "🌙");
        const std::string clock = fmt::format(
            "{:%H:%M:%S} UTC", fmt::gmtime(std::chrono::system_clock::to_time_t(input.time.utc)));
        const ImGuiStyle &style = ImGui::GetStyle();
        // The sun's rays need more than the body size to read as a sun.
        ImFont *symbol = ui::font(ui::Face::Sans, 18);
        ImGui::PushFont(symbol);
        const float theme_w = ImGui::CalcTextSize(theme.c_str()).x + 2 * style.FramePadding.x;
        const float theme_h = ImGui::GetFrameHeight();
        ImGui::PopFont();
        ImFont *mono = ui::font(ui::Face::Mono, ui::BODY_SIZE);
        ImGui::PushFont(mono);
        const float clock_w = ImGui::CalcTextSize(clock.c_str()).x;
        ImGui::PopFont();
        const float right = ImGui::GetWindowContentRegionMax().x;
        const float clock_x = right - theme_w - style.ItemSpacing.x - clock_w;
        if (app_.recorder) {
            const std::string rec =
                ui::glyphs(fmt::format("⏺ REC {:.0f}s", app_.recorder->samples() / 11025.0));
            ImGui::SameLine(clock_x - style.ItemSpacing.x - ImGui::CalcTextSize(rec.c_str()).x);
            centre_text(ImGui::GetTextLineHeight());
            ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 80, 80));
            ImGui::TextUnformatted(rec.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::SameLine(clock_x);
        ImGui::PushFont(mono);
        centre_text(ImGui::GetTextLineHeight());
        ImGui::TextUnformatted(clock.c_str());
        ImGui::PopFont();
        ImGui::SameLine(right - theme_w);
        centre(theme_h);
        ImGui::PushFont(symbol);
        const bool switch_theme = ImGui::Button(theme.c_str());
        ImGui::PopFont();
        if (switch_theme) {
            app_.settings.dark = !app_.settings.dark;
            ui::apply_theme(app_.settings.dark);
        }
        tooltip("Tema chiaro/scuro");
        ImGui::SetCursorPosY(top + ROW + ImGui::GetStyle().ItemSpacing.y);
    }

    static void vertical_separator(float top, float height) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float y = ImGui::GetWindowPos().y + top - ImGui::GetScrollY();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 0.5f, y + 4),
                                            ImVec2(at.x + 0.5f, y + height - 4),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
        ImGui::SetCursorPosY(top);
        ImGui::Dummy(ImVec2(1, height));
        ImGui::SameLine();
    }

    void tx_panel() {
        space(4);
        const auto &macros = app_.settings.macros;
        std::optional<std::size_t> macro;
        for (std::size_t i = 0; i < std::min<std::size_t>(8, macros.size()); ++i) {
            if (i > 0)
                ImGui::SameLine();
            if (button(fmt::format("F{} {}", i + 1, macros[i].label)))
                macro = i;
            tooltip(macros[i].text);
        }
        if (macro)
            app_.run_macro(*macro);

        const bool tx = app_.transmitting;
        ImGui::PushFont(ui::font(ui::Face::Sans, 16));
        ImGui::PushStyleColor(ImGuiCol_Button, tx ? rgb(200, 50, 50) : rgb(50, 120, 60));
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 255, 255));
        const bool toggle = button(tx ? "⏹ RX" : "⏺ TX", ImVec2(70, 52));
        ImGui::PopStyleColor(2);
        ImGui::PopFont();
        tooltip("Trasmetti / torna in ricezione (F12, Esc)");
        ImGui::SameLine();
        ImGui::PushFont(ui::font(ui::Face::Mono, 14));
        ImGui::InputTextMultiline("##tx", &app_.tx_text,
                                  ImVec2(ImGui::GetContentRegionAvail().x - 200, 52));
        ImGui::PopFont();
        ImGui::SameLine();
        ImGui::BeginGroup();
        const bool send = button("▶ Invia");
        ImGui::Checkbox("Prova in locale", &app_.loopback);
        ImGui::PushFont(ui::font(ui::Face::Sans, ui::SMALL_SIZE));
        text(tx ? fmt::format("In trasmissione · {} in coda", app_.tx_queue.size())
                : std::string("In ricezione"));
        ImGui::PopFont();
        ImGui::EndGroup();
        if (toggle) {
            if (app_.transmitting)
                app_.stop_tx();
            else
                app_.start_tx();
        }
        if (send)
            app_.send_text();
        space(4);
    }

    void controls() {
        space(4);
        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x;
        ImDrawList *draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(p0, ImVec2(p0.x + w, p0.y + 170), rgb(10, 14, 20), 6);
        ImFont *small = ui::font(ui::Face::Sans, 10);
        draw->AddText(small, 10, ImVec2(p0.x + 8, p0.y + 5), rgb(160, 160, 160), "XY");
        ImGui::Dummy(ImVec2(w, 170));
        space(6);
        const bool open = app_.demod.squelch_open();
        ImGui::PushStyleColor(ImGuiCol_Text, open ? rgb(60, 220, 120) : rgb(160, 160, 160));
        text(open ? "⏺ SEGNALE" : "○ in ascolto");
        ImGui::PopStyleColor();
        ImGui::SameLine();
        ImGui::TextDisabled("car. %llu  err. %llu",
                            static_cast<unsigned long long>(app_.demod.char_count),
                            static_cast<unsigned long long>(app_.demod.frame_errors));
        space(6);
        const DemodSettings &d = app_.settings.demod;
        ImGui::Text("Mark %.0f Hz   Shift %.0f Hz", d.mark, d.shift);
        ImGui::Text("Velocità %.2f baud", d.baud);
        if (!app_.status.empty()) {
            space(6);
            ImGui::PushFont(ui::font(ui::Face::Sans, ui::SMALL_SIZE));
            ImGui::TextDisabled("%s", ui::glyphs(app_.status).c_str());
            ImGui::PopFont();
        }
        if (app_.audio_error) {
            ImGui::PushFont(ui::font(ui::Face::Sans, ui::SMALL_SIZE));
            ImGui::PushStyleColor(ImGuiCol_Text, rgb(255, 140, 90));
            ImGui::TextWrapped("%s", ui::glyphs(*app_.audio_error).c_str());
            ImGui::PopStyleColor();
            ImGui::PopFont();
        }
    }

    void waterfall() {
        const RgbaImage picture{WaterfallImage::WIDTH, WaterfallImage::HEIGHT,
                                app_.waterfall_image.rgba};
        if (!app_.waterfall_texture)
            app_.waterfall_texture = app_.platform.textures->create("waterfall", picture, true);
        else
            app_.platform.textures->update(*app_.waterfall_texture, picture);

        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x;
        const ImVec2 p1(p0.x + w, p0.y + 258);
        ImGui::Dummy(ImVec2(w, 258));
        ImDrawList *draw = ImGui::GetWindowDrawList();
        draw->PushClipRect(p0, p1, true);
        draw->AddRectFilled(p0, p1, rgb(12, 16, 26), 4);
        auto x_of = [&](double f) { return p0.x + w * static_cast<float>(f / 3000.0); };

        const auto &db = app_.spectrum.spectrum_db;
        const float reference = app_.spectrum.noise_floor - 6 + app_.settings.waterfall_gain;
        std::vector<ImVec2> trace;
        trace.reserve(db.size());
        for (std::size_t i = 0; i < db.size(); ++i) {
            const float v = std::clamp((db[i] - reference) / 50.0f, 0.0f, 1.0f);
            trace.emplace_back(p0.x + w * static_cast<float>(i) / static_cast<float>(db.size()),
                               p0.y + 70 - 2 - 64 * v);
        }
        if (trace.size() > 1)
            draw->AddPolyline(trace.data(), static_cast<int>(trace.size()), rgb(110, 200, 255), 0,
                              1.3f);
        if (app_.waterfall_texture)
            draw->AddImage(ui::texture_id(*app_.waterfall_texture), ImVec2(p0.x, p0.y + 70),
                           ImVec2(p1.x, p0.y + 240));
        draw->AddRectFilled(ImVec2(p0.x, p0.y + 240), p1, rgb(18, 22, 30));
        ImFont *small = ui::font(ui::Face::Sans, 10);
        for (int f = 0; f <= 3000; f += 100) {
            const float x = x_of(f);
            draw->AddLine(ImVec2(x, p0.y + 240), ImVec2(x, p0.y + 240 + (f % 500 == 0 ? 6 : 3)),
                          rgb(160, 160, 160));
            if (f % 500 == 0 && f > 0 && f < 3000) {
                const std::string n = fmt::format("{}", f);
                const float tw = small->CalcTextSizeA(10, 1e9f, 0, n.c_str()).x;
                draw->AddText(small, 10, ImVec2(x - tw / 2, p0.y + 246), rgb(220, 220, 220),
                              n.c_str());
            }
        }
        const DemodSettings &d = app_.settings.demod;
        draw->AddRectFilled(ImVec2(x_of(d.mark - d.iir_bw / 2), p0.y),
                            ImVec2(x_of(d.mark + d.shift + d.iir_bw / 2), p0.y + 70),
                            rgb(255, 200, 80, 18));
        ImFont *label = ui::font(ui::Face::Sans, 11);
        const auto marker = [&](double f, ImU32 line, ImU32 colour, const char *name) {
            const float x = x_of(f);
            draw->AddLine(ImVec2(x, p0.y), ImVec2(x, p0.y + 240), line, 1.2f);
            draw->AddText(label, 11, ImVec2(x + 3, p0.y + 2), colour, name);
        };
        marker(d.mark, IM_COL32(255, 170, 40, 217), rgb(255, 170, 40), "M");
        marker(d.mark + d.shift, IM_COL32(80, 230, 140, 217), rgb(80, 230, 140), "S");
        draw->PopClipRect();
    }

    void rx_view() {
        ImGui::TextUnformatted("Testo ricevuto");
        const bool dark = app_.settings.dark;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, dark ? rgb(12, 15, 21) : rgb(250, 250, 252));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
        ImGui::BeginChild("##rx", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        ImGui::PushFont(ui::font(ui::Face::Mono, 15));
        const ImU32 rx = dark ? rgb(225, 232, 240) : rgb(20, 24, 30);
        const std::size_t first = app_.lines.size() > 400 ? app_.lines.size() - 400 : 0;
        for (std::size_t i = first; i < app_.lines.size(); ++i) {
            bool start = true;
            for (const auto &[kind, run] : app_.lines[i].runs) {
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

    RttyApp app_;
    ui::PanelLayout layout_;
};

} // namespace

std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot) {
    return std::make_unique<AppClient>(textures, std::move(screenshot));
}

} // namespace telvik
