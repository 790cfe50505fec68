#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/waterfall_geometry.h"
#include "spectrum/waterfall.h"

#include <imgui.h>

#include <algorithm>
#include <string>

// The spectrum trace, the waterfall picture and the frequency scale, with mouse tuning.
namespace telvik::ui {

namespace {

// The whole picture goes up every frame; the copy reuses the buffer of the previous frame.
void upload_picture(RttyApp &app, RgbaImage &upload) {
    if (app.platform.textures == nullptr)
        return;
    upload.width = WaterfallImage::WIDTH;
    upload.height = WaterfallImage::HEIGHT;
    upload.pixels.assign(app.waterfall_image.rgba.begin(), app.waterfall_image.rgba.end());
    if (!app.waterfall_texture)
        app.waterfall_texture = app.platform.textures->create("waterfall", upload, true);
    else
        app.platform.textures->update(*app.waterfall_texture, upload);
}

// The Mark the pointer asks for in this frame, if any: a primary click or a drag of any button
// puts the Mark under the pointer, a secondary click the Space.
std::optional<double> pointer_tuning(const WaterfallGeometry &g, double shift) {
    const float px = ImGui::GetIO().MousePos.x;
    const bool dragged = ImGui::IsItemActive() && (ImGui::IsMouseDragging(ImGuiMouseButton_Left) ||
                                                   ImGui::IsMouseDragging(ImGuiMouseButton_Right) ||
                                                   ImGui::IsMouseDragging(ImGuiMouseButton_Middle));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !dragged)
        return mark_for_click(g, px, shift, true);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || dragged)
        return mark_for_click(g, px, shift, false);
    return std::nullopt;
}

} // namespace

void waterfall(RttyApp &app, UiState &ui) {
    WaterfallCache &cache = ui.waterfall;
    upload_picture(app, cache.upload);

    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const WaterfallGeometry g{p0.x, p0.y, w};
    cache.geometry = g;
    const ImVec2 p1(p0.x + w, g.bottom());
    ImGui::InvisibleButton("##waterfall", ImVec2(w, WATERFALL_VIEW_HEIGHT),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    DemodSettings &d = app.settings.demod;
    if (const auto mark = pointer_tuning(g, d.shift))
        d.mark = *mark;

    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(p0, p1, true);
    draw->AddRectFilled(p0, p1, colour(VIEW_BACKGROUND), VIEW_ROUNDING);

    const float reference =
        trace_reference(app.receiver.spectrum.noise_floor, app.settings.waterfall_gain);
    const std::vector<Point> points = trace_points(g, app.receiver.spectrum.spectrum_db, reference);
    cache.trace.clear();
    for (const Point &p : points)
        cache.trace.emplace_back(p.x, p.y);
    if (cache.trace.size() > 1)
        draw->AddPolyline(cache.trace.data(), static_cast<int>(cache.trace.size()),
                          colour(TRACE_COLOUR), 0, TRACE_WIDTH);

    if (app.waterfall_texture)
        draw->AddImage(texture_id(*app.waterfall_texture), ImVec2(p0.x, g.picture_top()),
                       ImVec2(p1.x, g.picture_bottom()));

    draw->AddRectFilled(ImVec2(p0.x, g.picture_bottom()), p1, colour(SCALE_BACKGROUND));
    ImFont *numbers = font(Face::Sans, SCALE_NUMBER_SIZE);
    if (numbers == nullptr)
        numbers = ImGui::GetFont();
    for (const ScaleTick &tick : scale_ticks(g)) {
        draw->AddLine(ImVec2(tick.x, tick.y_top), ImVec2(tick.x, tick.y_bottom),
                      colour(TICK_COLOUR));
        if (!tick.label)
            continue;
        const char *s = tick.label->c_str();
        const float text_w = numbers->CalcTextSizeA(SCALE_NUMBER_SIZE, FLT_MAX, 0, s).x;
        draw->AddText(numbers, SCALE_NUMBER_SIZE, ImVec2(tick.x - text_w / 2, tick.label_top),
                      colour(SCALE_NUMBER_COLOUR), s);
    }

    const PassBand band = pass_band(g, d.mark, d.shift, d.iir_bw);
    draw->AddRectFilled(ImVec2(band.x_lo, band.y_top), ImVec2(band.x_hi, band.y_bottom),
                        colour(PASS_BAND_COLOUR));

    ImFont *label = font(Face::Sans, MARKER_LABEL_SIZE);
    for (const Marker &m : {mark_marker(g, d.mark), space_marker(g, d.mark, d.shift)}) {
        draw->AddLine(ImVec2(m.x, m.y_top), ImVec2(m.x, m.y_bottom), colour(m.line_colour),
                      MARKER_WIDTH);
        draw->AddText(label, MARKER_LABEL_SIZE, ImVec2(m.label_pos.x, m.label_pos.y),
                      colour(m.label_colour), m.label.data(), m.label.data() + m.label.size());
    }

    if (hovered) {
        const HoverReadout r = hover_readout(g, ImGui::GetIO().MousePos.x);
        draw->AddLine(ImVec2(r.x, r.y_top), ImVec2(r.x, r.y_bottom), colour(HOVER_LINE_COLOUR));
        draw->AddText(font(Face::Mono, HOVER_TEXT_SIZE), HOVER_TEXT_SIZE,
                      ImVec2(r.text_pos.x, r.text_pos.y), colour(HOVER_TEXT_COLOUR),
                      r.text.c_str());
    }
    draw->PopClipRect();

    // The hint waits until the pointer has rested a moment, so it does not cover the readout
    // while the operator is tuning.
    if (hovered && !ImGui::IsAnyMouseDown() && hover_time() > 0.5f)
        tooltip(WATERFALL_HOVER_TEXT);
}

} // namespace telvik::ui
