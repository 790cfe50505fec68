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
    return static_cast<std::uint8_t>(30 + 190 * i / n);
}

float trail_scale(const TuningDisplay &d, float scope_peak) {
    return (d.y1 - d.y0 - 10.0f) * 0.48f / scope_peak;
}

void scope_trail(const TuningDisplay &d, const std::deque<std::pair<float, float>> &scope,
                 float scope_peak, std::vector<TrailSegment> &out) {
    out.clear();
    const std::size_t n = scope.size();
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

namespace {

// Lays one segment over the picture: every pixel within 1 px of it and between its ends (square
// ends, as the toolkit's lines have) takes the segment's opacity times 1 - distance. A segment
// of no length leaves nothing, as the toolkit's does.
void paint_segment(const TrailSegment &s, TrailPicture &out) {
    const int w = out.image.width, h = out.image.height;
    // In double: points far off the picture neither overflow nor lose the pixel's precision.
    const double ax = double{s.a.x} - out.left, ay = double{s.a.y} - out.top;
    const double bx = double{s.b.x} - out.left, by = double{s.b.y} - out.top;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const double opacity = s.alpha / 255.0;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0))
        return;
    const double length = std::sqrt(length2);
    // Walk the longer axis one pixel at a time; across it the pixels within 1 px of the line lie
    // within reach = 1 / cos(angle) <= sqrt(2) of its centre, at a distance of |offset| / reach.
    const bool along_x = std::fabs(dx) >= std::fabs(dy);
    const double d_along = along_x ? dx : dy;
    const double reach = length / std::fabs(d_along), inv_reach = 1.0 / reach;
    const double inv_length2 = 1.0 / length2;
    const int size_along = along_x ? w : h, size_across = along_x ? h : w;
    // Clamped while still floating, so a point far off the picture converts safely.
    const auto index = [](double x, int size) {
        return static_cast<int>(std::clamp(x, -3.0, size + 3.0));
    };
    const double lo = std::min(along_x ? ax : ay, along_x ? bx : by);
    const double hi = std::max(along_x ? ax : ay, along_x ? bx : by);
    const int first = std::max(0, index(std::floor(lo - 1.0), size_along));
    const int last = std::min(size_along - 1, index(std::ceil(hi + 1.0), size_along));
    const double slope = (along_x ? dy : dx) / d_along;
    const double start_along = along_x ? ax : ay, start_across = along_x ? ay : ax;
    for (int u = first; u <= last; ++u) {
        const double centre = start_across + (u - start_along) * slope;
        const int v0 = std::max(0, index(std::ceil(centre - reach), size_across));
        const int v1 = std::min(size_across - 1, index(std::floor(centre + reach), size_across));
        for (int v = v0; v <= v1; ++v) {
            const int x = along_x ? u : v, y = along_x ? v : u;
            // Only between the ends: where the pixel's centre falls on the segment. Without
            // branches: a pixel out of reach is multiplied by 1.
            const double k = ((x - ax) * dx + (y - ay) * dy) * inv_length2;
            const double cover = std::max(0.0, 1.0 - std::fabs(v - centre) * inv_reach);
            const double on = k >= 0.0 && k <= 1.0 ? opacity : 0.0;
            out.clear[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)] *= static_cast<float>(1.0 - on * cover);
        }
    }
}

} // namespace

void paint_trail(const TuningDisplay &d, const std::vector<TrailSegment> &trail,
                 TrailPicture &out) {
    out.left = static_cast<int>(std::floor(d.x0));
    out.top = static_cast<int>(std::floor(d.y0));
    const int w = std::max(1, static_cast<int>(std::ceil(d.x1)) - out.left);
    const int h = std::max(1, static_cast<int>(std::ceil(d.y1)) - out.top);
    const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    out.image.width = w;
    out.image.height = h;
    out.clear.assign(n, 1.0f);
    for (const TrailSegment &s : trail)
        paint_segment(s, out);
    out.image.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t *p = &out.image.pixels[i * 4];
        p[0] = TRAIL_COLOUR[0];
        p[1] = TRAIL_COLOUR[1];
        p[2] = TRAIL_COLOUR[2];
        p[3] = static_cast<std::uint8_t>((1.0f - out.clear[i]) * 255.0f + 0.5f);
    }
}

BarRect squelch_level_rect(const TuningDisplay &d, double level, bool open) {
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
    const auto end = static_cast<float>(ym - b * d.bar_h / 2.0);
    return {d.balance_x, std::min(ym, end), d.balance_x + d.bar_w, std::max(ym, end),
            b > 0.0 ? BALANCE_MARK_COLOUR : BALANCE_SPACE_COLOUR};
}

} // namespace telvik::ui
