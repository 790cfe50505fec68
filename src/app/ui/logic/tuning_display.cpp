/*
 * Computes the tuning display's geometry: the layout, the scope trail and the rectangles of the
 * two bars. tuning_display comes first, since the other functions that place something take its
 * result. scope_trail then turns samples into segments, which paint_trail draws into a picture.
 * Screen y grows downwards, so larger values are subtracted from y.
 */
#include "app/ui/logic/tuning_display.h"

#include <algorithm>
#include <cmath>

namespace telvik::ui {

TuningDisplay tuning_display(float x0, float y0, float x1, float y1) {
    TuningDisplay d;
    d.x0 = x0;
    d.y0 = y0;
    d.x1 = x1;
    d.y1 = y1;
    const float h = y1 - y0;
    d.r = (h - 10.0f) / 2.0f;
    d.cx = x0 + 6.0f + d.r;
    d.cy = (y0 + y1) / 2.0f;
    d.square_left = x0 + 6.0f;
    d.square_right = x0 + 6.0f + 2.0f * d.r;
    d.square_top = d.cy - d.r;
    d.square_bottom = d.cy + d.r;
    d.xs = x0 + 180.0f;
    // Both bars share what is left after a gap of 10 and a right margin of 8: with x0 = 0 and x1 =
    // 400, xs is 180, each bar is 101 wide and the second starts at 291.
    d.bar_w = (x1 - 8.0f - d.xs - 10.0f) / 2.0f;
    d.yt = y0 + 22.0f;
    d.yb = y1 - 8.0f;
    d.bar_h = d.yb - d.yt;
    d.balance_x = d.xs + d.bar_w + 10.0f;
    d.xy_label_pos = {x0 + 8.0f, d.cy - d.r};
    d.sq_label_cx = d.xs + d.bar_w / 2.0f;
    d.ms_label_cx = d.balance_x + d.bar_w / 2.0f;
    d.bar_label_top = y0 + 8.0f;
    return d;
}

std::uint8_t trail_alpha(std::size_t i, std::size_t n) {
    // Needs i < n, which also keeps n from being 0; the result then stays within 30..219 and fits
    // the byte.
    return static_cast<std::uint8_t>(30 + 190 * i / n);
}

float trail_scale(const TuningDisplay &d, float scope_peak) {
    // At a height of 170 the half side is 80 and the peak lands 76.8 px from the centre.
    return (d.y1 - d.y0 - 10.0f) * 0.48f / scope_peak;
}

void scope_trail(const TuningDisplay &d, const std::deque<std::pair<float, float>> &scope,
                 float scope_peak, std::vector<TrailSegment> &out) {
    out.clear();
    const std::size_t n = scope.size();
    // Written so that a NaN peak is turned away too, before trail_scale divides by it.
    if (n < 2 || !(scope_peak > 0.0f))
        return;
    const float k = trail_scale(d, scope_peak);
    auto point = [&](const std::pair<float, float> &p) {
        return Point{d.cx + p.first * k, d.cy - p.second * k};
    };
    out.reserve(n - 1);
    Point prev = point(scope[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point next = point(scope[i + 1]);
        out.push_back({prev, next, trail_alpha(i, n)});
        prev = next;
    }
}

void paint_trail(const TuningDisplay &d, const std::vector<TrailSegment> &trail, LinePicture &out) {
    out.begin(d.x0, d.y0, d.x1, d.y1);
    for (const TrailSegment &s : trail)
        out.segment(s.a, s.b, 1.0f, static_cast<float>(s.alpha) / 255.0f);
    // Comes last, as it turns the coverage gathered by the segments into pixels.
    out.finish(TRAIL_COLOUR);
}

BarRect squelch_level_rect(const TuningDisplay &d, double level, bool open) {
    // NaN is handled apart because std::clamp would pass it on. With a bar 140 high, a level of
    // 600 fills 70 px.
    const double fill = std::isnan(level) ? 0.0 : std::clamp(level / SQUELCH_SCALE, 0.0, 1.0);
    const auto top = static_cast<float>(d.yb - fill * d.bar_h);
    return {d.xs, top, d.xs + d.bar_w, d.yb, open ? SQUELCH_OPEN_COLOUR : SQUELCH_CLOSED_COLOUR};
}

HLine squelch_threshold_line(const TuningDisplay &d, double squelch) {
    const auto y = static_cast<float>(d.yb - squelch / SQUELCH_SCALE * d.bar_h);
    return {d.xs - 2.0f, d.xs + d.bar_w + 2.0f, y};
}

BarRect balance_rect(const TuningDisplay &d, double disc) {
    // A NaN (only from a NaN input) reads as balanced: a rectangle of zero height.
    const double b = std::isnan(disc) ? 0.0 : std::clamp(disc, -1.0, 1.0);
    const float ym = (d.yt + d.yb) / 2.0f;
    // With a bar 140 high, a disc of 0.5 ends 35 px above the middle, -0.5 as far below; min and
    // max then put the edges in order.
    const auto end = static_cast<float>(ym - b * d.bar_h / 2.0);
    return {d.balance_x, std::min(ym, end), d.balance_x + d.bar_w, std::max(ym, end),
            b > 0.0 ? BALANCE_MARK_COLOUR : BALANCE_SPACE_COLOUR};
}

} // namespace telvik::ui
