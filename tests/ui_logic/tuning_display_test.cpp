#include "app/ui/logic/tuning_display.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace telvik::ui {
namespace {

// The side panel's content: 294 px wide, the display 170 px high.
const TuningDisplay D = tuning_display(20, 30, 314, 200);

TEST(TuningDisplay, Layout) {
    EXPECT_FLOAT_EQ(D.r, 80);
    EXPECT_FLOAT_EQ(D.cx, 106);
    EXPECT_FLOAT_EQ(D.cy, 115);
    EXPECT_FLOAT_EQ(D.square_left, 26);
    EXPECT_FLOAT_EQ(D.square_right, 186);
    EXPECT_FLOAT_EQ(D.square_top, 35);
    EXPECT_FLOAT_EQ(D.square_bottom, 195);
    EXPECT_EQ(D.xy_label_pos, (Point{28, 35}));
    EXPECT_FLOAT_EQ(D.xs, 200); // 14 px right of the square
    EXPECT_FLOAT_EQ(D.bar_w, 48);
    EXPECT_FLOAT_EQ(D.yt, 52);
    EXPECT_FLOAT_EQ(D.yb, 192);
    EXPECT_FLOAT_EQ(D.bar_h, 140);
    EXPECT_FLOAT_EQ(D.balance_x, 258);
    EXPECT_FLOAT_EQ(D.sq_label_cx, 224);
    EXPECT_FLOAT_EQ(D.ms_label_cx, 282);
    EXPECT_FLOAT_EQ(D.bar_label_top, 38);
}

TEST(TuningDisplay, TrailOpacityFadesOldestSegments) {
    const struct {
        std::size_t i, n;
        int alpha;
    } cases[] = {{0, 1100, 30}, {1098, 1100, 219}, {550, 1100, 125}, {0, 2, 30}, {2, 3, 156}};
    for (const auto &c : cases)
        EXPECT_EQ(trail_alpha(c.i, c.n), c.alpha) << c.i << "/" << c.n;
}

TEST(TuningDisplay, TrailPointsScaledToPeak) {
    std::vector<TrailSegment> out{{}}; // stale content is replaced
    const std::deque<std::pair<float, float>> scope{{0.5f, 0}, {0, 0.5f}, {-0.25f, -0.25f}};
    scope_trail(D, scope, 0.5f, out); // the peak reaches 96 % of r = 76.8 px
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].a.x, 106 + 76.8f);
    EXPECT_FLOAT_EQ(out[0].a.y, 115);
    EXPECT_FLOAT_EQ(out[0].b.x, 106);
    EXPECT_FLOAT_EQ(out[0].b.y, 115 - 76.8f); // Space upwards
    EXPECT_EQ(out[1].a, out[0].b);
    EXPECT_FLOAT_EQ(out[1].b.x, 106 - 38.4f);
    EXPECT_FLOAT_EQ(out[1].b.y, 115 + 38.4f);
    EXPECT_EQ(out[0].alpha, 30);
    EXPECT_EQ(out[1].alpha, 93);

    for (const auto &[points, peak] :
         {std::pair{std::deque<std::pair<float, float>>{}, 0.5f},
          std::pair{std::deque<std::pair<float, float>>{{1, 1}}, 0.5f}, std::pair{scope, 0.0f}}) {
        scope_trail(D, points, peak, out);
        EXPECT_TRUE(out.empty()) << points.size() << " points, peak " << peak;
    }
}

// The opacity of the picture's pixel at screen position (x, y).
int opacity_at(const LinePicture &p, int x, int y) {
    return p.image
        .pixels[(static_cast<std::size_t>(y - p.top) * p.image.width + (x - p.left)) * 4 + 3];
}

TEST(TuningDisplay, LinePictureIsTheLinesOfTheTrail) {
    const TuningDisplay d = tuning_display(20.5f, 30.25f, 314, 200);
    LinePicture p;
    paint_trail(d, {}, p);
    EXPECT_EQ(p.left, 20);
    EXPECT_EQ(p.top, 30);
    EXPECT_EQ(p.image.width, 294);
    EXPECT_EQ(p.image.height, 170);
    ASSERT_EQ(p.image.pixels.size(), 294u * 170 * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(p.image.pixels.begin(), p.image.pixels.begin() + 4),
              (std::vector<std::uint8_t>{TRAIL_COLOUR[0], TRAIL_COLOUR[1], TRAIL_COLOUR[2], 0}));

    // A line through pixel centres covers its own row in full and nothing 1 px away; half a pixel
    // off it shares itself between the two rows; its ends are square.
    paint_trail(d, {{{40, 100}, {80, 100}, 200}, {{40, 120.5f}, {80, 120.5f}, 200}}, p);
    const struct {
        int x, y, opacity;
    } cases[] = {{60, 100, 200}, {60, 99, 0},  {60, 101, 0},   {40, 100, 200}, {80, 100, 200},
                 {39, 100, 0},   {81, 100, 0}, {60, 120, 100}, {60, 121, 100}, {60, 122, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(opacity_at(p, c.x, c.y), c.opacity) << c.x << ", " << c.y;

    // Lines laid over each other let through what each lets through in turn, as drawing them one
    // after the other over the background does: 1 - (1 - 0.5)(1 - 0.5) = 0.75. A steep line is
    // walked along its own axis and keeps its full opacity on its centre.
    paint_trail(
        d, {{{40, 100}, {80, 100}, 128}, {{60, 80}, {60, 130}, 128}, {{100, 50}, {102, 150}, 255}},
        p);
    EXPECT_NEAR(opacity_at(p, 60, 100), 191, 1);
    EXPECT_EQ(opacity_at(p, 60, 90), 128);
    EXPECT_EQ(opacity_at(p, 101, 100), 255);
    EXPECT_EQ(opacity_at(p, 103, 100), 0);
}

TEST(TuningDisplay, LinePictureLeavesOutWhatCannotBeDrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LinePicture p;
    // Points that are not numbers, a segment of no length, and lines far off or through the
    // picture from far away: only the part inside is painted, nothing crashes.
    paint_trail(D,
                {{{nan, 100}, {80, 100}, 255},
                 {{40, 100}, {inf, 100}, 255},
                 {{50, 60}, {50, 60}, 255},
                 {{-1e30f, -1e30f}, {-1e29f, 1e30f}, 255},
                 {{-1e30f, 150}, {1e30f, 150}, 255}},
                p);
    int painted_rows = 0;
    for (int y = p.top; y < p.top + p.image.height; ++y) {
        int row = 0;
        for (int x = p.left; x < p.left + p.image.width; ++x)
            row += opacity_at(p, x, y) > 0 ? 1 : 0;
        if (row > 0) {
            ++painted_rows;
            EXPECT_EQ(y, 150);
            EXPECT_EQ(row, p.image.width);
        }
    }
    EXPECT_EQ(painted_rows, 1);
}

TEST(TuningDisplay, SquelchBar) {
    const struct {
        double level;
        float top;
    } cases[] = {{0, 192},   {600, 122}, {1200, 52},
                 {5000, 52}, {-10, 192}, {std::numeric_limits<double>::quiet_NaN(), 192}};
    for (const auto &c : cases) {
        const BarRect r = squelch_level_rect(D, c.level, false);
        EXPECT_EQ(r, (BarRect{200, c.top, 248, 192, SQUELCH_CLOSED_COLOUR})) << c.level;
    }
    EXPECT_EQ(squelch_level_rect(D, 600, true).colour, (Rgba{60, 200, 120, 255}));
    EXPECT_EQ(squelch_level_rect(D, 600, false).colour, (Rgba{140, 140, 60, 255}));
    EXPECT_EQ(squelch_threshold_line(D, 600), (HLine{198, 250, 122}));
    EXPECT_EQ(squelch_threshold_line(D, 0), (HLine{198, 250, 192}));
}

TEST(TuningDisplay, BalanceBar) {
    const Rgba mark{255, 170, 40, 255}, space{80, 230, 140, 255};
    const struct {
        double disc;
        float top, bottom;
        Rgba colour;
    } cases[] = {
        {0, 122, 122, space},
        {1, 52, 122, mark},
        {3, 52, 122, mark},
        {0.5, 87, 122, mark},
        {-1, 122, 192, space},
        {-7, 122, 192, space},
        {std::numeric_limits<double>::quiet_NaN(), 122, 122, space},
    };
    for (const auto &c : cases)
        EXPECT_EQ(balance_rect(D, c.disc), (BarRect{258, c.top, 306, c.bottom, c.colour}))
            << c.disc;
}

} // namespace
} // namespace telvik::ui
