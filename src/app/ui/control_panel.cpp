/*
 * Draws the side panel from top to bottom each frame, with widgets that edit `app.settings` in
 * place and read the receiver's state back. `controls` is the entry: it copies the pending
 * messages, measures the height they need, draws the groups in a scrolling child window above that
 * space and prints the messages last. Because a widget writes its field at once, whatever is drawn
 * later in the same frame already shows the new value. The groups whose buttons start an action
 * only return a flag, and `controls` acts on it once the group is drawn.
 */
#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/control_panel_texts.h"
#include "app/ui/logic/mark_range.h"
#include "app/ui/logic/trim_num.h"
#include "app/ui/logic/tuning_display.h"
#include "app/ui/theme.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// The side panel: tuning display, receiver state and the receiver controls.
namespace telvik::ui {

namespace {

// The preset list's width is a floor: `tuning_group` widens it when the preview text and the arrow
// need more.
constexpr float MARK_PRESET_WIDTH = 40.0f, LIST_WIDTH = 110.0f;
constexpr float SEARCH_BUTTON_HEIGHT = 26.0f;

// A drop-down over a fixed list of values: shows `preview`, highlights the entry equal to the
// field, and sets the field to the chosen entry.
template <std::size_t N, class Text>
void choose(Probes &probes, const char *id, std::string_view preview,
            const std::array<double, N> &list, double &field, Text &&entry_text) {
    // The toolkit hides what follows `##` but still builds the widget's id from it: "shift"
    // becomes "##shift", with no caption beside the list. Entries are matched by exact equality,
    // so a field whose value is not in the list highlights none and keeps that value until an
    // entry is picked.
    const std::string label = fmt::format("##{}", id);
    // Every entry in view at once: the lists are short enough.
    if (const auto i = combo(
            probes, label.c_str(), id, preview, N,
            [&](std::size_t k) { return entry_text(list[k]); },
            [&](std::size_t k) { return field == list[k]; }, ImGuiComboFlags_HeightLargest))
        field = list[*i];
}

// A button that flips `field` and is filled while it is on. It ends with SameLine so that
// consecutive toggles form a row that wraps; the caller has to close the row with NewLine.
void toggle(Probes &probes, std::string_view label, bool &field, std::string_view hint) {
    const std::string g = glyphs(label);
    // The width the button will take: its text plus the frame padding on both sides.
    const float w = ImGui::CalcTextSize(g.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    if (ImGui::GetContentRegionAvail().x < w)
        ImGui::NewLine();
    // Taken before the button is drawn: a click flips `field` between the push and the pop, and
    // the four pops must match the state that decided the pushes.
    const bool on = field;
    if (on) {
        const ImVec4 fill = toggle_on_fill();
        // Hover is 15% brighter and pressed 15% darker than the fill: a channel of 0.5 becomes
        // 0.575 or 0.425.
        const auto shade = [&](float k) { return ImVec4(fill.x * k, fill.y * k, fill.z * k, 1); };
        ImGui::PushStyleColor(ImGuiCol_Button, fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(1.15f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(0.85f));
        ImGui::PushStyleColor(ImGuiCol_Text, toggle_on_text());
    }
    if (ImGui::Button(g.c_str()))
        field = !field;
    if (on)
        ImGui::PopStyleColor(4);
    // Both calls ask the toolkit about the last item, so they have to follow the button before
    // anything else is drawn.
    probe(probes, label);
    tooltip(hint);
    ImGui::SameLine();
}

// The limits are passed by address and must be doubles, like the field, because the toolkit reads
// them through untyped pointers. The clamp flag also holds a number typed after Ctrl+click to the
// range.
void drag_hz(const char *id, double &field, double lo, double hi) {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::DragScalar(id, ImGuiDataType_Double, &field, 1.0f, &lo, &hi, "%.0f Hz",
                      ImGuiSliderFlags_AlwaysClamp);
}

// Paints in layers, back to front: background, crosshair, trail, then the two bars with their
// labels. Positions come from `tuning_display` in screen coordinates.
void tuning_display_widget(RttyApp &app, ScopeCache &scope, std::optional<Texture> &texture) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const TuningDisplay d = tuning_display(p0.x, p0.y, p0.x + w, p0.y + TUNING_DISPLAY_HEIGHT);
    // Drawing into the draw list does not move the layout cursor; this empty item reserves the
    // display's area so that the next widget lands below it.
    ImGui::Dummy(ImVec2(w, TUNING_DISPLAY_HEIGHT));

    ImDrawList *draw = ImGui::GetWindowDrawList();
    // Intersected with the clip already in force, so that a display scrolled partly out of the
    // panel does not paint over its neighbours.
    draw->PushClipRect(ImVec2(d.x0, d.y0), ImVec2(d.x1, d.y1), true);
    draw->AddRectFilled(ImVec2(d.x0, d.y0), ImVec2(d.x1, d.y1), colour(TUNING_BACKGROUND),
                        TUNING_DISPLAY_ROUNDING);
    const ImU32 cross = colour(CROSSHAIR_COLOUR);
    draw->AddLine(ImVec2(d.cx, d.square_top), ImVec2(d.cx, d.square_bottom), cross);
    draw->AddLine(ImVec2(d.square_left, d.cy), ImVec2(d.square_right, d.cy), cross);

    // Without a texture host the trail is drawn as line segments every frame, each with its own
    // alpha; with one, it is painted into `scope.picture` and shown as a texture.
    if (TextureHost *textures = app.platform.textures; textures == nullptr) {
        scope_trail(d, app.scope, app.scope_peak, scope.trail);
        for (const TrailSegment &s : scope.trail)
            draw->AddLine(at(s.a), at(s.b),
                          IM_COL32(TRAIL_COLOUR[0], TRAIL_COLOUR[1], TRAIL_COLOUR[2], s.alpha));
    } else {
        // The trail moves on with the waterfall's rows, as the meters do: painted again for a
        // new row or a display that moved, not for every frame that new text brings.
        const bool fresh = !texture || app.picture_changes != scope.painted_changes ||
                           !(d == scope.painted_display);
        // The change count and the geometry are noted together with the painting, so that later
        // frames compare against what the picture really holds.
        if (fresh) {
            scope_trail(d, app.scope, app.scope_peak, scope.trail);
            paint_trail(d, scope.trail, scope.picture);
            scope.painted_changes = app.picture_changes;
            scope.painted_display = d;
        }
        // Needed in every frame, fresh or not: the draw list starts empty each time, and the flag
        // only decides whether the pixels are uploaded again.
        line_picture(draw, *textures, texture, "scope", scope.picture, fresh);
    }

    // `font` returns nullptr while no fonts are loaded, and `centred` calls a method on the
    // result, so the toolkit's current font stands in.
    ImFont *small = font(Face::Sans, DISPLAY_LABEL_SIZE);
    if (small == nullptr)
        small = ImGui::GetFont();
    const ImU32 label = colour(DISPLAY_LABEL_COLOUR);
    draw->AddText(small, DISPLAY_LABEL_SIZE, at(d.xy_label_pos), label, "XY");
    // Half the text's width is taken off the centre: a label 14 pixels wide around x = 100 starts
    // at 93.
    const auto centred = [&](float cx, const char *s) {
        const float tw = small->CalcTextSizeA(DISPLAY_LABEL_SIZE, FLT_MAX, 0, s).x;
        draw->AddText(small, DISPLAY_LABEL_SIZE, ImVec2(cx - tw / 2, d.bar_label_top), label, s);
    };

    const ImU32 bar_bg = colour(BAR_BACKGROUND);
    draw->AddRectFilled(ImVec2(d.xs, d.yt), ImVec2(d.xs + d.bar_w, d.yb), bar_bg, BAR_ROUNDING);
    const BarRect level =
        squelch_level_rect(d, app.receiver.squelch_level(), app.receiver.squelch_open());
    // Screen y grows downwards, so a bar with nothing to show has its bottom at or above its top
    // and is skipped.
    if (level.y_bottom > level.y_top)
        draw->AddRectFilled(ImVec2(level.x_lo, level.y_top), ImVec2(level.x_hi, level.y_bottom),
                            colour(level.colour), BAR_ROUNDING);
    // Drawn after the level so that the line stays visible across a filled bar.
    const HLine threshold = squelch_threshold_line(d, app.settings.demod.squelch);
    draw->AddLine(ImVec2(threshold.x_lo, threshold.y), ImVec2(threshold.x_hi, threshold.y),
                  colour(THRESHOLD_COLOUR), THRESHOLD_WIDTH);
    centred(d.sq_label_cx, "SQ");

    draw->AddRectFilled(ImVec2(d.balance_x, d.yt), ImVec2(d.balance_x + d.bar_w, d.yb), bar_bg,
                        BAR_ROUNDING);
    const BarRect balance = balance_rect(d, app.receiver.disc());
    if (balance.y_bottom > balance.y_top)
        draw->AddRectFilled(ImVec2(balance.x_lo, balance.y_top),
                            ImVec2(balance.x_hi, balance.y_bottom), colour(balance.colour),
                            BALANCE_ROUNDING);
    centred(d.ms_label_cx, "M/S");
    draw->PopClipRect();
}

// The squelch state in bold with the receiver's counters beside it. The counters use the smaller
// font and are lowered by (14 - 12) * 0.9 = 1.8 pixels.
void state_row(RttyApp &app) {
    const bool open = app.receiver.squelch_open();
    strong(state_text(open), colour(state_colour(open)));
    ImGui::SameLine();
    // Down to the body text's baseline.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (BODY_SIZE - SMALL_SIZE) * 0.9f);
    ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, weak());
    const std::string counts = counts_text(app.receiver.char_count(), app.receiver.frame_errors());
    ImGui::TextUnformatted(counts.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// Returns true when the signal search was asked for.
bool tuning_group(RttyApp &app, Probes &probes) {
    DemodSettings &d = app.settings.demod;
    // Captured by reference: the button is drawn inside the lambda, and this carries its click out
    // to the caller.
    bool search = false;
    framed_group("Sintonia", [&] {
        const ImGuiStyle &style = ImGui::GetStyle();
        // When the table is not begun, its rows and `end_grid` are skipped together, while the
        // toggles and the search button below are still drawn.
        if (begin_grid("##tuning")) {
            grid_label("Mark (Hz)");
            // Whatever wrote the Mark (another control, the settings file), it is brought back
            // into the range the shift allows before it is shown.
            d.mark = pull_mark(d.mark, d.shift);
            // Room for the preview, the padding on both sides and the arrow, which is a square as
            // tall as a frame.
            const float preset_w =
                std::max(MARK_PRESET_WIDTH, ImGui::CalcTextSize(MARK_PRESET_PREVIEW).x +
                                                2 * style.FramePadding.x + ImGui::GetFrameHeight());
            // The drag box takes what the list leaves: with 200 pixels available, a list of 40 and
            // a spacing of 8, it gets 152.
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - preset_w -
                                    style.ItemSpacing.x);
            // A shift may yield no range; the Mark can then be dragged without limits.
            const auto range = mark_range(d.shift);
            if (range)
                drag(probes, "##mark", "mark", d.mark, 1.0f, "%.0f", &range->lo, &range->hi,
                     ImGuiSliderFlags_AlwaysClamp);
            else
                drag(probes, "##mark", "mark", d.mark, 1.0f, "%.0f");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(preset_w);
            choose(probes, "markp", MARK_PRESET_PREVIEW, MARK_PRESETS, d.mark, mark_text);

            // The Mark was fitted to the old shift above, so a shift chosen here pulls it back
            // into range in the next frame.
            grid_label("Shift (Hz)");
            ImGui::SetNextItemWidth(LIST_WIDTH);
            choose(probes, "shift", shift_text(d.shift), SHIFTS, d.shift, shift_text);

            grid_label("Velocità");
            ImGui::SetNextItemWidth(LIST_WIDTH);
            choose(probes, "baud", speed_text(d.baud), SPEEDS, d.baud, speed_text);

            grid_label("Space");
            ImGui::PushStyleColor(ImGuiCol_Text, weak());
            // Worked out after the Mark and shift controls, so it follows a change made in this
            // same frame. The same string is both drawn and stored as the probe's caption.
            const std::string space_hz = space_text(d.mark, d.shift);
            text(probes, "space", space_hz, space_hz);
            ImGui::PopStyleColor();
            end_grid();
        }

        toggle(probes, "AFC", d.afc, "Segue da solo il segnale se si sposta");
        toggle(probes, "ATC", d.atc, "Corregge la soglia quando un tono svanisce");
        toggle(probes, "REV", d.reverse, "Inverte Mark e Space");
        toggle(probes, "BPF", d.bpf, "Filtro passa-banda prima del demodulatore");
        toggle(probes, "UOS", app.settings.uos, "Torna alle lettere dopo uno spazio");
        // Closes the row that the last toggle left open; without it the search button would
        // continue on that line.
        ImGui::NewLine();

        search = button(probes, "search", "🔍 Trova segnale automaticamente",
                        ImVec2(ImGui::GetContentRegionAvail().x, SEARCH_BUTTON_HEIGHT));
    });
    return search;
}

void squelch_group(RttyApp &app, Probes &probes) {
    framed_group("Squelch", [&] {
        const ImGuiStyle &style = ImGui::GetStyle();
        // The toolkit draws a slider's label to the right of the width set here, so the label and
        // the gap before it are taken off to keep both inside the frame.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("soglia").x -
                                style.ItemInnerSpacing.x);
        slider(probes, "soglia", "squelch", app.settings.demod.squelch, 0, SQUELCH_SCALE, "%.0f");
        small_text(signal_level_text(app.receiver.squelch_level()), weak(), true);
    });
}

// A closed header returns before the indent, so the Indent and Unindent below stay paired.
void demodulator_group(RttyApp &app, Probes &probes) {
    DemodSettings &d = app.settings.demod;
    const bool open = folding_header(probes, "demod", "Demodulatore");
    if (!open)
        return;
    ImGui::Indent();
    // The toolkit's default width would run past the panel's edge here.
    const auto list_width = [] {
        ImGui::SetNextItemWidth(std::min(ImGui::CalcItemWidth(), ImGui::GetContentRegionAvail().x));
    };
    if (begin_grid("##demod")) {
        grid_label("Ricevitore");
        // As wide as the row, as the sliders below: "Robusto (fading)" fits whole.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        // Indexed by the numeric value of ReceiverKind, so the names must follow the enum's order.
        // A new kind needs a name here, or `RECEIVERS[kind]` would read past the end.
        static constexpr std::array<std::string_view, 2> RECEIVERS{"Classico", "Robusto (fading)"};
        const auto kind = static_cast<std::size_t>(app.settings.receiver);
        if (const auto i = combo(
                probes, "##receiver", "receiver", RECEIVERS[kind], RECEIVERS.size(),
                [](std::size_t k) { return RECEIVERS[k]; },
                [&](std::size_t k) { return k == kind; }))
            app.settings.receiver = static_cast<ReceiverKind>(*i);
        grid_label("Banda filtri IIR");
        list_width();
        // The function that names the entries also makes the preview, so the closed list reads the
        // same as the entry it stands for.
        choose(probes, "iir", iir_text(d.iir_bw), IIR_BANDWIDTHS, d.iir_bw, iir_text);
        grid_label("Filtro di uscita");
        list_width();
        choose(probes, "sm", output_filter_text(d.smooth_fc), OUTPUT_FILTERS, d.smooth_fc,
               output_filter_text);
        grid_label("Larghezza BPF");
        drag_hz("##bpf_width", d.bpf_width, 20, 400);
        grid_label("Escursione AFC");
        drag_hz("##afc_sweep", d.afc_sweep, 5, 300);
        grid_label("Bit di stop");
        list_width();
        choose(probes, "stop", stop_bits_text(d.stop_bits), STOP_BITS, d.stop_bits, stop_bits_text);
        end_grid();
    }

    // These three go straight to the toolkit and leave no entry among the probes.
    ImGui::Checkbox("Decisione a maggioranza sul bit", &d.majority);
    ImGui::Checkbox("Amplificatore limitatore", &d.limiter);
    ImGui::Checkbox("Mostra anche i caratteri con errore", &d.ignore_frame_error);
    // Replaces the whole struct, so the Mark, shift, speed, squelch and toggles shown in the
    // groups above go back to their defaults too. The receiver kind and UOS lie outside it and are
    // kept. The controls already drawn show the change in the next frame.
    if (button(probes, "reset", "Ripristina valori originali"))
        d = DemodSettings{};
    ImGui::Unindent();
}

// Returns true when playback should start again from the beginning.
bool waterfall_group(RttyApp &app, Probes &probes) {
    bool rewind = false;
    framed_group("Cascata", [&] {
        // Hides the kit's `slider` inside this lambda. The label is visible here and takes its
        // share of the row, and registering the probe is left to the line after each call.
        const auto slider = [&](const char *label, float &field, float lo, float hi,
                                const char *format) {
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x -
                                    ImGui::CalcTextSize(label).x -
                                    ImGui::GetStyle().ItemInnerSpacing.x);
            ImGui::SliderFloat(label, &field, lo, hi, format);
        };
        slider("contrasto", app.settings.waterfall_gain, -20.0f, 20.0f, "%.1f");
        probe(probes, "gain");
        if (app.source.kind() == Source::Demo) {
            slider("rumore demo", app.settings.demo_noise, 0.0f, 1.5f, "%.2f");
            probe(probes, "noise");
        }
        const SampleSource &source = app.source;
        // A file with no samples shows neither name, progress nor playback buttons.
        if (source.kind() == Source::File && source.file_samples() > 0) {
            small_text(source.file_name(), ink(), true);
            const double total =
                static_cast<double>(std::max<std::size_t>(source.file_samples(), 1));
            // Clamped so that a position beyond the end still fills the bar exactly.
            const double fraction =
                std::clamp(static_cast<double>(source.play_position()) / total, 0.0, 1.0);
            // The cast drops the decimals: 0.999 reads "99%", and "100%" appears only when the
            // fraction reaches 1.
            const std::string percent = fmt::format("{}%", static_cast<unsigned>(fraction * 100.0));
            // A width of -FLT_MIN makes the bar reach the right edge of the available space.
            ImGui::ProgressBar(static_cast<float>(fraction), ImVec2(-FLT_MIN, 0), percent.c_str());
            probe(probes, "progress", percent);
            rewind = button("⏮ Da capo");
            probe(probes, "rewind");
            ImGui::SameLine();
            // The checkbox needs a bool it can write to, so it works on a copy, and the source is
            // told only when a click changed it.
            bool fast = source.fast_play();
            if (ImGui::Checkbox(glyphs("Veloce ×8").c_str(), &fast))
                app.source.set_fast_play(fast);
            probe(probes, "fast");
        }
    });
    return rewind;
}

} // namespace

void controls(RttyApp &app, UiState &ui) {
    Probes &probes = ui.probes;
    // Has to come before BeginChild, after which the current window would be the child instead of
    // the panel.
    probe_window(probes, "side");

    // The messages stay in sight at the foot of the panel; the controls above scroll on their
    // own when the panel is too short for everything.
    // Copies: the controls drawn between taking and showing them may change the status (the
    // signal search reports there).
    struct Message {
        std::string text;
        ImU32 colour;
    };
    // Six is the most that can be added below: the status, the audio error and four notes. Another
    // kind of message needs a larger array.
    std::array<Message, 6> messages{};
    std::size_t count = 0;
    const std::string &status = app.status.text();
    if (!status.empty())
        // A log or a file that could not be written is an error, not news.
        messages[count++] = {status, (app.logbook.error() && status == *app.logbook.error()) ||
                                             status_is_failure(status)
                                         ? WARNING_COLOUR
                                         : weak()};
    if (app.status.audio_error())
        messages[count++] = {*app.status.audio_error(), WARNING_COLOUR};
    // Pointers, so that the optionals can be walked without copying them: `*note` tests for a text
    // and `**note` is the text.
    for (const auto *note : {&app.source.input_note(), &app.transmit.output_note(),
                             &app.transmit.alert(), &app.transmit.ptt_alert()})
        if (*note)
            messages[count++] = {**note, WARNING_COLOUR};
    float messages_h = 0;
    if (count > 0) {
        const float wrap = ImGui::GetContentRegionAvail().x;
        // Measured with the font, the glyph translation and the wrap width that `small_text` uses
        // for drawing; a difference would reserve the wrong height.
        ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
        for (std::size_t i = 0; i < count; ++i)
            messages_h +=
                ImGui::CalcTextSize(glyphs(messages[i].text).c_str(), nullptr, false, wrap).y +
                ImGui::GetStyle().ItemSpacing.y;
        ImGui::PopFont();
        // The gap drawn before the first message further down.
        messages_h += 6;
    }
    // With 700 pixels available and 46 of messages the controls get 654. They keep at least 80, so
    // in a very short panel the messages run past its foot instead.
    const float controls_h = std::max(ImGui::GetContentRegionAvail().y - messages_h, 80.0f);
    ImGui::BeginChild("##controls", ImVec2(0, controls_h), false);
    space(4);
    tuning_display_widget(app, ui.scope, ui.scope_texture);
    space(6);
    state_row(app);
    space(6);
    if (tuning_group(app, probes))
        app.find_signal();
    space(6);
    squelch_group(app, probes);
    demodulator_group(app, probes);
    space(6);
    if (waterfall_group(app, probes))
        app.source.seek(0);
    // The toolkit wants this call whatever BeginChild returned.
    ImGui::EndChild();

    if (count > 0)
        space(6);
    // The probes are named by position, "message0", "message1" and so on, so a name can stand for
    // a different message in another frame.
    for (std::size_t i = 0; i < count; ++i)
        small_text(probes, fmt::format("message{}", i), messages[i].text, messages[i].colour, true);
}

} // namespace telvik::ui
