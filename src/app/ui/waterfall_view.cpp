/*
 * Draws one interactive panel in a single pass: a spectrum trace on top, the waterfall texture
 * below it and a frequency scale at the bottom. One geometry value, built from the cursor position
 * and available width, positions the drawing and turns the pointer into a Mark frequency. An
 * invisible button covers the area and takes the mouse, and its result goes into the demodulator
 * settings before anything is drawn. Later draws lie over earlier ones, so the pass band, markers
 * and hover readout come after the picture.
 */
#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/logic/waterfall_geometry.h"
#include "app/ui/skim_view.h"
#include "spectrum/waterfall.h"

#include <imgui.h>

#include <algorithm>
#include <string>

// The spectrum trace, the waterfall picture and the frequency scale, with mouse tuning.
namespace telvik::ui {

namespace {

// The whole picture goes up every frame; the copy reuses the buffer of the previous frame.
void upload_picture(RttyApp &app, RgbaImage &upload) {
    // Without a texture host there is nowhere to send pixels; the trace is then drawn as a plain
    // polyline instead.
    if (app.platform.textures == nullptr)
        return;
    upload.width = WaterfallImage::WIDTH;
    upload.height = WaterfallImage::HEIGHT;
    upload.pixels.assign(app.waterfall_image.rgba.begin(), app.waterfall_image.rgba.end());
    // The texture is created on the first frame that has a host, and from then on the same one is
    // refilled.
    if (!app.waterfall_texture)
        app.waterfall_texture = app.platform.textures->create("waterfall", upload, true);
    else
        app.platform.textures->update(*app.waterfall_texture, upload);
}

// The Mark the pointer asks for in this frame, if any: a primary click or a drag with the
// primary or middle button puts the Mark under the pointer; a secondary click, and a drag with
// the secondary button, the Space (a right click never turns into a Mark drag).
std::optional<double> pointer_tuning(const WaterfallGeometry &g, double shift) {
    const float px = ImGui::GetIO().MousePos.x;
    // The item stays active while its button is held, so a drag that began here goes on even when
    // the pointer leaves the view.
    const bool active = ImGui::IsItemActive();
    const bool secondary_drag = active && ImGui::IsMouseDragging(ImGuiMouseButton_Right);
    const bool primary_drag = active && (ImGui::IsMouseDragging(ImGuiMouseButton_Left) ||
                                         ImGui::IsMouseDragging(ImGuiMouseButton_Middle));
    // The primary test comes first, so with both buttons dragging the Mark wins over the Space.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || primary_drag)
        return mark_for_click(g, px, shift, false);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) || secondary_drag)
        return mark_for_click(g, px, shift, true);
    return std::nullopt;
}

} // namespace

// Must run inside an open ImGui window, since it takes its position, width and draw list from the
// current one.
void waterfall(RttyApp &app, UiState &ui) {
    WaterfallCache &cache = ui.waterfall;
    upload_picture(app, cache.upload);

    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button of zero width, and a squeezed window can leave no room
    // at all.
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const WaterfallGeometry g{p0.x, p0.y, w};
    cache.geometry = g;
    const ImVec2 p1(p0.x + w, g.bottom());
    // The flags name all three buttons because an invisible button reacts only to the left one by
    // default; without them right and middle drags would never make it active.
    ImGui::InvisibleButton("##waterfall", ImVec2(w, WATERFALL_VIEW_HEIGHT),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    // Read now, while the button is still the last item; pointer_tuning below depends on the same
    // thing.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    DemodSettings &d = app.settings.demod;
    // `d` refers to the live settings, so the new Mark is kept and already moves the band and
    // markers drawn below in this frame.
    if (const auto mark = pointer_tuning(g, d.shift))
        d.mark = *mark;

    ImDrawList *draw = ImGui::GetWindowDrawList();
    // Needs the matching PopClipRect at the end, so no early return may come between them.
    draw->PushClipRect(p0, p1, true);
    draw->AddRectFilled(p0, p1, colour(VIEW_BACKGROUND), VIEW_ROUNDING);

    const float reference =
        trace_reference(app.receiver.spectrum.noise_floor, app.settings.waterfall_gain);
    std::vector<Point> points = trace_points(g, app.receiver.spectrum.spectrum_db, reference);
    if (TextureHost *textures = app.platform.textures; textures == nullptr) {
        cache.trace.clear();
        for (const Point &p : points)
            cache.trace.emplace_back(p.x, p.y);
        if (cache.trace.size() > 1)
            draw->AddPolyline(cache.trace.data(), static_cast<int>(cache.trace.size()),
                              colour(TRACE_COLOUR), 0, TRACE_WIDTH);
    } else {
        // Painted again only when the trace moved (a new row, the gain, the view's size).
        const bool fresh = !app.trace_texture || points != cache.painted_trace;
        // The points are in screen coordinates, so moving the window also counts as a change.
        if (fresh) {
            cache.trace_picture.begin(p0.x, p0.y, p1.x, g.picture_top());
            cache.trace_picture.polyline(points, TRACE_WIDTH);
            cache.trace_picture.finish(TRACE_COLOUR);
            // Moved only after the polyline has used the points; they are empty from here on.
            cache.painted_trace = std::move(points);
        }
        line_picture(draw, *textures, app.trace_texture, "trace", cache.trace_picture, fresh);
    }

    if (app.waterfall_texture)
        draw->AddImage(texture_id(*app.waterfall_texture), ImVec2(p0.x, g.picture_top()),
                       ImVec2(p1.x, g.picture_bottom()));

    draw->AddRectFilled(ImVec2(p0.x, g.picture_bottom()), p1, colour(SCALE_BACKGROUND));
    ImFont *numbers = font(Face::Sans, SCALE_NUMBER_SIZE);
    // The fallback is needed because the font is dereferenced below to measure the label.
    if (numbers == nullptr)
        numbers = ImGui::GetFont();
    for (const ScaleTick &tick : scale_ticks(g)) {
        draw->AddLine(ImVec2(tick.x, tick.y_top), ImVec2(tick.x, tick.y_bottom),
                      colour(TICK_COLOUR));
        if (!tick.label)
            continue;
        const char *s = tick.label->c_str();
        const float text_w = numbers->CalcTextSizeA(SCALE_NUMBER_SIZE, FLT_MAX, 0, s).x;
        // Centres the number on its tick: a label 30 px wide at x = 100 starts at 85.
        draw->AddText(numbers, SCALE_NUMBER_SIZE, ImVec2(tick.x - text_w / 2, tick.label_top),
                      colour(SCALE_NUMBER_COLOUR), s);
    }

    const PassBand band = pass_band(g, d.mark, d.shift, d.iir_bw);
    draw->AddRectFilled(ImVec2(band.x_lo, band.y_top), ImVec2(band.x_hi, band.y_bottom),
                        colour(PASS_BAND_COLOUR));

    // May stay null: AddText then uses the draw list's current font.
    ImFont *label = font(Face::Sans, MARKER_LABEL_SIZE);
    for (const Marker &m : {mark_marker(g, d.mark), space_marker(g, d.mark, d.shift)}) {
        draw->AddLine(ImVec2(m.x, m.y_top), ImVec2(m.x, m.y_bottom), colour(m.line_colour),
                      MARKER_WIDTH);
        draw->AddText(label, MARKER_LABEL_SIZE, ImVec2(m.label_pos.x, m.label_pos.y),
                      colour(m.label_colour), m.label.data(), m.label.data() + m.label.size());
    }

    skim_marks(app, draw, g);

    if (hovered) {
        ImFont *mono = font(Face::Mono, HOVER_TEXT_SIZE);
        if (mono == nullptr)
            mono = ImGui::GetFont();
        // GetCharAdvance answers for the font's own size, so it is scaled to the drawn size: an
        // advance of 10 in a 20 px font becomes 6 at 12 px.
        const float char_w = mono->GetCharAdvance('0') * HOVER_TEXT_SIZE / mono->FontSize;
        const HoverReadout r = hover_readout(g, ImGui::GetIO().MousePos.x, char_w);
        draw->AddLine(ImVec2(r.x, r.y_top), ImVec2(r.x, r.y_bottom), colour(HOVER_LINE_COLOUR));
        draw->AddText(mono, HOVER_TEXT_SIZE, ImVec2(r.text_pos.x, r.text_pos.y),
                      colour(HOVER_TEXT_COLOUR), r.text.c_str());
        // Text put straight on the draw list is no ImGui item, so its rectangle is measured and
        // recorded by hand.
        if (ui.probes.on) {
            const ImVec2 end = mono->CalcTextSizeA(HOVER_TEXT_SIZE, FLT_MAX, 0, r.text.c_str());
            Probe &p = ui.probes.items["hover_readout"];
            p.caption = r.text;
            p.min = at(r.text_pos);
            p.max = ImVec2(r.text_pos.x + end.x, r.text_pos.y + end.y);
        }
    }
    draw->PopClipRect();

    // The hint waits until the pointer has rested a moment, so it does not cover the readout
    // while the operator is tuning.
    if (hovered && !ImGui::IsAnyMouseDown() && hover_time() > 0.5f)
        tooltip(WATERFALL_HOVER_TEXT);
}

} // namespace telvik::ui
