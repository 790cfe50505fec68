#include "app/ui/logic/line_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace telvik::ui {

void LinePicture::begin(float x0, float y0, float x1, float y1) {
    left = static_cast<int>(std::floor(x0));
    top = static_cast<int>(std::floor(y0));
    image.width = std::max(1, static_cast<int>(std::ceil(x1)) - left);
    image.height = std::max(1, static_cast<int>(std::ceil(y1)) - top);
    clear.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                 1.0f);
}

void LinePicture::segment(Point a, Point b, float width, float opacity) {
    line<false>(a, b, width, opacity);
}

void LinePicture::polyline(const std::vector<Point> &points, float width) {
    // The toolkit's polylines are not shifted by half a pixel as its single lines are.
    const auto centred = [](Point p) { return Point{p.x - 0.5f, p.y - 0.5f}; };
    for (std::size_t i = 1; i < points.size(); ++i)
        line<true>(centred(points[i - 1]), centred(points[i]), width, 1.0f);
}

// Walks the line's longer axis one pixel at a time; across it, the pixels it touches lie
// within reach = (W + 1) / 2 / cos(angle) of its centre, at a distance of |offset| / reach * (W
// + 1) / 2. Between the ends the distance is the one across the line; beyond them a joint of a
// polyline takes the distance to the end point, a separate segment nothing.
template <bool Union> void LinePicture::line(Point a, Point b, float width, float opacity) {
    const int w = image.width, h = image.height;
    // In double: points far off the picture neither overflow nor lose the pixel's precision.
    const double ax = double{a.x} - left, ay = double{a.y} - top;
    const double bx = double{b.x} - left, by = double{b.y} - top;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0))
        return; // the toolkit draws nothing for a segment of no length either
    const double length = std::sqrt(length2);
    const double outer = (std::max(double{width}, 1.0) + 1.0) / 2.0; // where the fade ends
    const bool along_x = std::fabs(dx) >= std::fabs(dy);
    const double d_along = along_x ? dx : dy;
    const double across_per_distance = length / std::fabs(d_along);
    const double reach = outer * across_per_distance, per_across = 1.0 / across_per_distance;
    const double inv_length2 = 1.0 / length2;
    const int size_along = along_x ? w : h, size_across = along_x ? h : w;
    // Rounded after clamping, so a point far off the picture converts safely; by truncating a
    // positive number, since std::floor is a library call without SSE 4.1 and this runs tens of
    // thousands of times a picture.
    const auto floor_index = [](double x, int size) {
        return static_cast<int>(std::clamp(x, -3.0, size + 3.0) + 8.0) - 8;
    };
    const auto ceil_index = [](double x, int size) {
        const double y = std::clamp(x, -3.0, size + 3.0);
        const int down = static_cast<int>(y + 8.0) - 8;
        return down < y ? down + 1 : down;
    };
    const double start_along = along_x ? ax : ay, start_across = along_x ? ay : ax;
    const double lo = std::min(start_along, along_x ? bx : by);
    const double hi = std::max(start_along, along_x ? bx : by);
    const int first = std::max(0, floor_index(lo - outer - 1.0, size_along));
    const int last = std::min(size_along - 1, ceil_index(hi + outer + 1.0, size_along));
    const double slope = (along_x ? dy : dx) / d_along;
    // The position between the ends, k (0 .. 1), moves by dk_along per pixel along and by
    // dk_across per pixel across; a pixel's place in the picture by stride_along and
    // stride_across.
    const double dk_along = d_along * inv_length2;
    const double dk_across = (along_x ? dy : dx) * inv_length2;
    const std::size_t stride_along = along_x ? 1 : static_cast<std::size_t>(w);
    const std::size_t stride_across = along_x ? static_cast<std::size_t>(w) : 1;
    const double solid = outer - 1.0; // full opacity up to this distance
    for (int u = first; u <= last; ++u) {
        const double centre = start_across + (u - start_along) * slope;
        const int v0 = std::max(0, ceil_index(centre - reach, size_across));
        const int v1 = std::min(size_across - 1, floor_index(centre + reach, size_across));
        const double k0 = (u - start_along) * dk_along + (v0 - start_across) * dk_across;
        float *pixel = clear.data() + static_cast<std::size_t>(u) * stride_along +
                       static_cast<std::size_t>(v0) * stride_across;
        for (int v = v0; v <= v1; ++v, pixel += stride_across) {
            const double k = k0 + (v - v0) * dk_across;
            double distance = std::fabs(v - centre) * per_across;
            double on = opacity;
            if (k < 0.0 || k > 1.0) {
                if constexpr (Union) {
                    const int x = along_x ? u : v, y = along_x ? v : u;
                    const double ex = x - (k < 0.0 ? ax : bx), ey = y - (k < 0.0 ? ay : by);
                    distance = std::sqrt(ex * ex + ey * ey);
                } else {
                    on = 0.0;
                }
            }
            const double cover = on * std::clamp(1.0 - (distance - solid), 0.0, 1.0);
            const auto left_over = static_cast<float>(1.0 - cover);
            if constexpr (Union)
                *pixel = std::min(*pixel, left_over);
            else // kept above 1/1000 (covered in full as a byte): where hundreds of segments
                 // cross, the product would sink into the slow denormal numbers
                *pixel = std::max(*pixel * left_over, 1e-3f);
        }
    }
}

void LinePicture::finish(Rgba colour) {
    const std::size_t n = clear.size();
    image.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t *p = &image.pixels[i * 4];
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
        p[3] = static_cast<std::uint8_t>((1.0f - clear[i]) * 255.0f + 0.5f);
    }
}

} // namespace telvik::ui
