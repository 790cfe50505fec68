#include "app/ui/logic/line_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvik::ui {
namespace {

int opacity_at(const LinePicture &p, int x, int y) {
    return p.image
        .pixels[(static_cast<std::size_t>(y - p.top) * p.image.width + (x - p.left)) * 4 + 3];
}

// A polyline 1.3 px wide is one shape: solid within 0.15 px of its centre, fading to nothing at
// 1.15 px; at a joint a pixel takes the coverage of the nearer segment, not both laid over each
// other as separate segments would. Its points are where the toolkit's polylines take them,
// half a pixel off its single lines.
TEST(LinePicture, APolylineIsOneShapeWithRoundJoints) {
    LinePicture p;
    p.begin(0, 0, 40, 20);
    p.polyline({{5.5f, 10.5f}, {20.5f, 10.5f}, {35.5f, 10.5f}}, 1.3f);
    p.finish({1, 2, 3, 255});
    const struct {
        int x, y, opacity;
    } cases[] = {
        {12, 10, 255}, {20, 10, 255},              // on the line, and on the joint
        {12, 11, 38},  {20, 11, 38},  {20, 9, 38}, // 1 px off: 0.15 left of the fade
        {12, 12, 0},   {4, 10, 38},   {3, 10, 0},  // 2 px off; round end 1 px beyond it
        {36, 10, 38},
    };
    for (const auto &c : cases)
        EXPECT_EQ(opacity_at(p, c.x, c.y), c.opacity) << c.x << ", " << c.y;

    // Separate segments over each other: the shared end is covered twice where the square ends
    // meet (0.5 each: 1 - 0.5 * 0.5 = 0.75).
    p.begin(0, 0, 40, 20);
    p.segment({5, 10}, {20, 10}, 1.0f, 0.5f);
    p.segment({20, 10}, {35, 10}, 1.0f, 0.5f);
    p.finish({1, 2, 3, 255});
    EXPECT_EQ(opacity_at(p, 12, 10), 128);
    EXPECT_EQ(opacity_at(p, 20, 10), 191);
}

} // namespace
} // namespace telvik::ui
