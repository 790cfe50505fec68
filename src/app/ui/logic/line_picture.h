#pragma once

#include "app/rgba_image.h"
#include "app/ui/logic/point.h"
#include "spectrum/spectrum.h"

#include <vector>

namespace telvik::ui {

// Lines of one colour painted into a picture on the processor, so the window draws one textured
// rectangle instead of hundreds of thin triangles (a software renderer pays for every triangle,
// and for a long thin one by the area it spans). The lines look as the toolkit draws them: a
// line of width W is solid within (W - 1) / 2 of its centre and fades to nothing over the next
// pixel. The picture holds the colour with the opacity the lines left; laid over the background
// it gives what drawing the lines there gives.
//
// Pixel (i, j) of the picture is the screen pixel (left + i, top + j). Points are where the
// toolkit would be given them: a single line through (left + i, top + j) crosses that pixel's
// centre (the toolkit shifts single lines by half a pixel), a polyline through (left + i + 0.5,
// top + j + 0.5) does. Lines with a coordinate that is not finite are left out; lines far off the
// picture leave what crosses it.
struct LinePicture {
    int left = 0, top = 0;
    RgbaImage image;
    std::vector<float> clear; // per pixel: the share of the background still showing

    // The rectangle x0, y0 .. x1, y1 on screen (widened to whole pixels), all background.
    void begin(float x0, float y0, float x1, float y1);
    // Separate segments laid over each other, each at its own opacity (0..1), as drawn one
    // after the other: where two cross, each lets through what the other left. Square ends.
    void segment(Point a, Point b, float width, float opacity);
    // A line through the points, opaque: one shape, so where its segments meet at a joint the
    // coverage is that of the nearer one, not both (round joints).
    void polyline(const std::vector<Point> &points, float width);
    // Fills the picture's pixels: `colour` with the opacity the lines left.
    void finish(Rgba colour);

private:
    template <bool Union> void line(Point a, Point b, float width, float opacity);
};

} // namespace telvik::ui
