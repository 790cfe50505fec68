/*
 * Turns frequencies and dB levels into screen positions for the spectrum trace, the picture
 * beneath it and the scale, and pointer positions back into frequencies. The functions only
 * compute and return values; drawing is left to the caller. x_of and freq_at are inverse mappings
 * over 0 to VIEW_HZ, so a marker placed at a frequency and a click on that marker agree.
 */
#include "app/ui/logic/waterfall_geometry.h"

#include "app/ui/logic/mark_range.h"

#include <algorithm>
#include <fmt/format.h>

namespace telvik::ui {

float WaterfallGeometry::x_of(double f) const {
    return static_cast<float>(static_cast<double>(x0) + static_cast<double>(w) * f / VIEW_HZ);
}

// Nothing is clamped, so an x outside the view gives a frequency below 0 or above VIEW_HZ. With x0
// = 10 and w = 600, x = 310 gives 1500 Hz.
double WaterfallGeometry::freq_at(float x) const {
    return (static_cast<double>(x) - static_cast<double>(x0)) / static_cast<double>(w) * VIEW_HZ;
}

float trace_reference(float noise_floor, float waterfall_gain) {
    return noise_floor - 6.0f + waterfall_gain;
}

float trace_y(const WaterfallGeometry &g, float db, float reference) {
    // The clamp keeps the trace in its strip: with a reference of -90, a bin at -65 dB has level
    // 0.5 and rises 32 px, while one at -30 dB stops at the full 64 px.
    const float level = std::clamp((db - reference) / TRACE_SPAN_DB, 0.0f, 1.0f);
    return g.picture_top() - TRACE_LIFT - TRACE_HEIGHT * level;
}

std::vector<Point> trace_points(const WaterfallGeometry &g, const std::vector<float> &spectrum_db,
                                float reference) {
    std::vector<Point> points;
    points.reserve(spectrum_db.size());
    const auto n = static_cast<float>(spectrum_db.size());
    for (std::size_t i = 0; i < spectrum_db.size(); ++i)
        points.push_back(
            {g.x0 + g.w * static_cast<float>(i) / n, trace_y(g, spectrum_db[i], reference)});
    return points;
}

std::vector<ScaleTick> scale_ticks(const WaterfallGeometry &g) {
    std::vector<ScaleTick> ticks;
    for (int step = 0; step <= 30; ++step) {
        const int hz = step * 100;
        const bool major = hz % 500 == 0;
        ScaleTick tick;
        tick.f = hz;
        tick.x = g.x_of(hz);
        tick.y_top = g.picture_bottom();
        tick.y_bottom = tick.y_top + (major ? 6.0f : 3.0f);
        // A number centred on 0 or 3000 would reach past the view's edge, so these two ticks stay
        // bare.
        if (major && hz > 0 && hz < 3000)
            tick.label = fmt::format("{:.0f}", tick.f);
        tick.label_top = g.y0 + SCALE_LABEL_TOP;
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

PassBand pass_band(const WaterfallGeometry &g, double mark, double shift, double iir_bw) {
    return {g.x_of(mark - iir_bw / 2.0), g.x_of(mark + shift + iir_bw / 2.0), g.y0,
            g.picture_top()};
}

namespace {
Marker marker(const WaterfallGeometry &g, double f, std::string_view label, Rgba line, Rgba text) {
    const float x = g.x_of(f);
    return {x, g.y0, g.picture_bottom(), {x + 3.0f, g.y0 + 2.0f}, label, line, text};
}
} // namespace

Marker mark_marker(const WaterfallGeometry &g, double mark) {
    return marker(g, mark, "M", MARK_LINE_COLOUR, MARK_COLOUR);
}

Marker space_marker(const WaterfallGeometry &g, double mark, double shift) {
    return marker(g, mark + shift, "S", SPACE_LINE_COLOUR, SPACE_COLOUR);
}

HoverReadout hover_readout(const WaterfallGeometry &g, float px, float char_width) {
    HoverReadout r{px,
                   g.y0,
                   g.picture_bottom(),
                   {px + 6.0f, g.y0 + 74.0f},
                   fmt::format("{:.0f} Hz", g.freq_at(px))};
    const float text_w = static_cast<float>(r.text.size()) * char_width;
    // At px = 590 in a view from 0 to 600, "2950 Hz" at 7 px per character is 49 px wide and would
    // end at 645, so it starts at 535 instead.
    if (r.text_pos.x + text_w > g.x0 + g.w)
        r.text_pos.x = px - 6.0f - text_w;
    return r;
}

std::optional<double> mark_for_click(const WaterfallGeometry &g, float px, double shift,
                                     bool secondary) {
    return mark_for_pointer(g.freq_at(px), shift, secondary);
}

} // namespace telvik::ui
