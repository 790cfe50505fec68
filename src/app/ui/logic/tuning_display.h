#pragma once

#include "app/ui/logic/line_picture.h"
#include "app/ui/logic/point.h"
#include "spectrum/spectrum.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace telvik::ui {

inline constexpr float TUNING_DISPLAY_HEIGHT = 170.0f, TUNING_DISPLAY_ROUNDING = 6.0f;
inline constexpr double SQUELCH_SCALE = 1200.0; // full scale of level and threshold

// Colours as straight RGBA bytes.
inline constexpr Rgba TUNING_BACKGROUND{10, 14, 20, 255};
inline constexpr Rgba CROSSHAIR_COLOUR{40, 40, 40, 255};
inline constexpr Rgba TRAIL_COLOUR{90, 255, 160, 255}; // alpha per segment
inline constexpr Rgba DISPLAY_LABEL_COLOUR{160, 160, 160, 255};
inline constexpr float DISPLAY_LABEL_SIZE = 10.0f;
inline constexpr Rgba BAR_BACKGROUND{30, 30, 30, 255};
inline constexpr float BAR_ROUNDING = 3.0f, BALANCE_ROUNDING = 2.0f;
inline constexpr Rgba SQUELCH_OPEN_COLOUR{60, 200, 120, 255};
inline constexpr Rgba SQUELCH_CLOSED_COLOUR{140, 140, 60, 255};
inline constexpr Rgba THRESHOLD_COLOUR{255, 120, 60, 255};
inline constexpr float THRESHOLD_WIDTH = 1.5f;
inline constexpr Rgba BALANCE_MARK_COLOUR{255, 170, 40, 255};
inline constexpr Rgba BALANCE_SPACE_COLOUR{80, 230, 140, 255};

// The layout of the tuning display for its rectangle x0, y0 .. x1, y1: the XY scope square
// on the left, then the squelch bar and the Mark/Space balance bar, equally wide.
struct TuningDisplay {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float r = 0, cx = 0, cy = 0;             // scope: half side and centre
    float square_left = 0, square_right = 0; // cx -+ r
    float square_top = 0, square_bottom = 0; // cy -+ r
    float xs = 0, bar_w = 0, yt = 0, yb = 0; // squelch bar: left edge, width, top, bottom
    float bar_h = 0;                         // yb - yt
    float balance_x = 0;                     // balance bar's left edge
    Point xy_label_pos;                      // top-left corner of "XY"
    float sq_label_cx = 0, ms_label_cx = 0;  // centres of "SQ" and "M/S"
    float bar_label_top = 0;
    bool operator==(const TuningDisplay &) const = default;
};
TuningDisplay tuning_display(float x0, float y0, float x1, float y1);

// One segment of the scope trail; its colour is TRAIL_COLOUR with this alpha.
struct TrailSegment {
    Point a, b;
    std::uint8_t alpha = 0;
    bool operator==(const TrailSegment &) const = default;
};
// Opacity of segment i of n points: the oldest fade, the newest are nearly opaque.
std::uint8_t trail_alpha(std::size_t i, std::size_t n);
// Scale of the trail: a value equal to the peak reaches 96 % of the half side.
float trail_scale(const TuningDisplay &d, float scope_peak);
// The trail through the scope points (Mark output, Space output), oldest first; Mark to the
// right, Space upwards. Fills `out` (cleared first, kept for reuse across frames); nothing
// with fewer than two points or a peak that is not positive.
void scope_trail(const TuningDisplay &d, const std::deque<std::pair<float, float>> &scope,
                 float scope_peak, std::vector<TrailSegment> &out);

// The trail as one picture of the whole display rectangle: each segment a line 1 px wide in
// TRAIL_COLOUR at its own opacity, laid over the earlier ones.
void paint_trail(const TuningDisplay &d, const std::vector<TrailSegment> &trail, LinePicture &out);

struct BarRect {
    float x_lo = 0, y_top = 0, x_hi = 0, y_bottom = 0;
    Rgba colour{};
    bool operator==(const BarRect &) const = default;
};
struct HLine {
    float x_lo = 0, x_hi = 0, y = 0;
    bool operator==(const HLine &) const = default;
};
// The squelch level (0..1200) rising from the bar's bottom, coloured by the squelch state.
BarRect squelch_level_rect(const TuningDisplay &d, double level, bool open);
// The threshold mark at its place on the bar's scale, 2 px wider than the bar on each side.
HLine squelch_threshold_line(const TuningDisplay &d, double squelch);
// The balance (disc limited to -1..1) from the bar's middle: up in the Mark colour, down in the
// Space colour. y_top <= y_bottom always.
BarRect balance_rect(const TuningDisplay &d, double disc);

} // namespace telvik::ui
