#pragma once

#include "app/ui/logic/point.h"
#include "spectrum/spectrum.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik::ui {

// Heights within the view, from its top: trace strip, picture, scale strip.
inline constexpr float WATERFALL_VIEW_HEIGHT = 258.0f;
inline constexpr float TRACE_BOTTOM = 70.0f, PICTURE_BOTTOM = 240.0f;
inline constexpr float SCALE_LABEL_TOP = 246.0f;
inline constexpr double VIEW_HZ = 3000.0; // the frequency at the right edge
inline constexpr float TRACE_SPAN_DB = 50.0f, TRACE_HEIGHT = 64.0f, TRACE_LIFT = 2.0f;

// Colours as straight (not premultiplied) RGBA bytes.
inline constexpr Rgba VIEW_BACKGROUND{12, 16, 26, 255};
inline constexpr float VIEW_ROUNDING = 4.0f;
inline constexpr Rgba SCALE_BACKGROUND{18, 22, 30, 255};
inline constexpr Rgba TRACE_COLOUR{110, 200, 255, 255};
inline constexpr float TRACE_WIDTH = 1.3f;
inline constexpr Rgba PASS_BAND_COLOUR{255, 200, 80, 18};
inline constexpr Rgba TICK_COLOUR{160, 160, 160, 255};
inline constexpr Rgba SCALE_NUMBER_COLOUR{220, 220, 220, 255};
inline constexpr float SCALE_NUMBER_SIZE = 10.0f;
inline constexpr Rgba MARK_LINE_COLOUR{255, 170, 40, 217};  // 85 % opacity
inline constexpr Rgba SPACE_LINE_COLOUR{80, 230, 140, 217}; // 85 % opacity
inline constexpr Rgba MARK_COLOUR{255, 170, 40, 255};
inline constexpr Rgba SPACE_COLOUR{80, 230, 140, 255};
inline constexpr float MARKER_WIDTH = 1.2f, MARKER_LABEL_SIZE = 11.0f;
inline constexpr Rgba HOVER_LINE_COLOUR{255, 255, 255, 70};
inline constexpr Rgba HOVER_TEXT_COLOUR{255, 255, 255, 255};
inline constexpr float HOVER_TEXT_SIZE = 12.0f; // monospace

inline constexpr const char *WATERFALL_HOVER_TEXT =
    "Clic: Mark qui (tono più basso). Clic destro: Space qui. Trascina per regolare.";

// The view's rectangle: left edge, top and width; its height is WATERFALL_VIEW_HEIGHT.
struct WaterfallGeometry {
    float x0 = 0, y0 = 0, w = 1;

    float x_of(double f) const;    // x0 + w * f / 3000
    double freq_at(float x) const; // (x - x0) / w * 3000
    float picture_top() const { return y0 + TRACE_BOTTOM; }
    float picture_bottom() const { return y0 + PICTURE_BOTTOM; } // also the scale's top
    float bottom() const { return y0 + WATERFALL_VIEW_HEIGHT; }
    bool operator==(const WaterfallGeometry &) const = default;
};

// The dB level at the bottom of the trace strip, the same that starts the waterfall colours.
float trace_reference(float noise_floor, float waterfall_gain);
// The trace's y for a dB value: 64 px for 50 dB above the reference, bottom 2 px above the picture.
float trace_y(const WaterfallGeometry &g, float db, float reference);
// One point per bin, bin i at x0 + w * i / N.
std::vector<Point> trace_points(const WaterfallGeometry &g, const std::vector<float> &spectrum_db,
                                float reference);

// A tick of the frequency scale, from the scale's top down; the multiples of 500 inside the
// scale carry their number ("{:.0}"), centred on the tick with its top at `label_top`.
struct ScaleTick {
    double f = 0;
    float x = 0, y_top = 0, y_bottom = 0;
    std::optional<std::string> label;
    float label_top = 0;
    bool operator==(const ScaleTick &) const = default;
};
std::vector<ScaleTick> scale_ticks(const WaterfallGeometry &g);

// The pass band, over the trace strip only: mark - iir_bw / 2 .. mark + shift + iir_bw / 2.
struct PassBand {
    float x_lo = 0, x_hi = 0, y_top = 0, y_bottom = 0;
    bool operator==(const PassBand &) const = default;
};
PassBand pass_band(const WaterfallGeometry &g, double mark, double shift, double iir_bw);

// A tone marker: a line through trace strip and picture, its label's top-left corner beside it.
// "M" is always the lower tone and "S" the upper, whatever the polarity.
struct Marker {
    float x = 0, y_top = 0, y_bottom = 0;
    Point label_pos;
    std::string_view label;
    Rgba line_colour{}, label_colour{};
    bool operator==(const Marker &) const = default;
};
Marker mark_marker(const WaterfallGeometry &g, double mark);
Marker space_marker(const WaterfallGeometry &g, double mark, double shift);

// The readout under the pointer at x = px: a line and the pointer's frequency ("{:.0} Hz").
struct HoverReadout {
    float x = 0, y_top = 0, y_bottom = 0;
    Point text_pos;
    std::string text;
    bool operator==(const HoverReadout &) const = default;
};
// The text goes right of the line, or left of it where it would pass the view's right edge;
// `char_width` is the width of one character of the (monospace) readout.
HoverReadout hover_readout(const WaterfallGeometry &g, float px, float char_width = 0);

// The new Mark for a primary click or drag (secondary = false) or a secondary click at pointer
// x = px; nothing when the Mark must stay.
std::optional<double> mark_for_click(const WaterfallGeometry &g, float px, double shift,
                                     bool secondary);

} // namespace telvik::ui
