#include "app/ui/logic/waterfall_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvik::ui {
namespace {

const WaterfallGeometry VIEW{100, 50, 600}; // 5 Hz per pixel, picture from y 120 to 290

TEST(WaterfallGeometry, FrequencyAndXMapBothWays) {
    EXPECT_FLOAT_EQ(VIEW.x_of(0), 100);
    EXPECT_FLOAT_EQ(VIEW.x_of(1500), 400);
    EXPECT_FLOAT_EQ(VIEW.x_of(3000), 700);
    EXPECT_DOUBLE_EQ(VIEW.freq_at(250), 750);
    EXPECT_DOUBLE_EQ(VIEW.freq_at(VIEW.x_of(2125)), 2125);
    EXPECT_FLOAT_EQ(VIEW.picture_top(), 120);
    EXPECT_FLOAT_EQ(VIEW.picture_bottom(), 290);
    EXPECT_FLOAT_EQ(VIEW.bottom(), 308);
}

TEST(WaterfallGeometry, TraceShowsFiftyDbAboveReferenceBottomAligned) {
    const float ref = trace_reference(-80, 0); // -86 dB
    EXPECT_FLOAT_EQ(ref, -86);
    const struct {
        float db, y;
    } cases[] = {
        {-86, 118},  // 2 px above the picture
        {-200, 118}, // below the reference: clamped
        {-61, 86},   // half the span
        {-36, 54},   // full span, 64 px up
        {0, 54},     // above: clamped
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(trace_y(VIEW, c.db, ref), c.y) << c.db;
    // 10 dB more gain drops the same signal by 10/50 of 64 px.
    EXPECT_NEAR(trace_y(VIEW, -50, trace_reference(-80, 10)) - trace_y(VIEW, -50, ref), 12.8f,
                1e-4f);

    const auto points = trace_points(VIEW, {-86, -61, -36, -36}, ref);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (Point{100, 118}));
    EXPECT_EQ(points[1], (Point{250, 86}));
    EXPECT_EQ(points[3], (Point{550, 54})); // bin i at x0 + w i / N: the last short of the edge
    EXPECT_TRUE(trace_points(VIEW, {}, ref).empty());
}

TEST(WaterfallGeometry, ScaleTicksEvery100HzNumbersInsideEvery500) {
    const auto ticks = scale_ticks(VIEW);
    ASSERT_EQ(ticks.size(), 31u);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto &t = ticks[i];
        EXPECT_DOUBLE_EQ(t.f, 100.0 * static_cast<double>(i));
        EXPECT_FLOAT_EQ(t.x, VIEW.x_of(t.f));
        EXPECT_FLOAT_EQ(t.y_top, 290);
        EXPECT_FLOAT_EQ(t.y_bottom - t.y_top, i % 5 == 0 ? 6.0f : 3.0f) << t.f;
        if (t.label) {
            labels.push_back(*t.label);
            EXPECT_FLOAT_EQ(t.label_top, 296);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"500", "1000", "1500", "2000", "2500"}));
}

TEST(WaterfallGeometry, PassBandAndMarkers) {
    EXPECT_EQ(pass_band(VIEW, 2125, 170, 60),
              (PassBand{VIEW.x_of(2095), VIEW.x_of(2325), 50, 120}));

    const Marker m = mark_marker(VIEW, 2125);
    EXPECT_EQ(m, (Marker{525, 50, 290, {528, 52}, "M", MARK_LINE_COLOUR, MARK_COLOUR}));
    const Marker s = space_marker(VIEW, 2125, 170);
    EXPECT_EQ(s, (Marker{559, 50, 290, {562, 52}, "S", SPACE_LINE_COLOUR, SPACE_COLOUR}));
    // Straight-alpha forms of the 85 % lines.
    EXPECT_EQ(MARK_LINE_COLOUR, (Rgba{255, 170, 40, 217}));
    EXPECT_EQ(SPACE_LINE_COLOUR, (Rgba{80, 230, 140, 217}));
}

TEST(WaterfallGeometry, HoverReadoutFollowsPointer) {
    EXPECT_EQ(hover_readout(VIEW, 525), (HoverReadout{525, 50, 290, {531, 124}, "2125 Hz"}));
    const WaterfallGeometry unit{0, 0, 3000};
    EXPECT_EQ(hover_readout(unit, 1000.5f).text, "1000 Hz"); // the format rounds half to even

    // Near the right edge the text goes left of the line, so it is never cut.
    const float right = VIEW.x0 + VIEW.w;
    for (const float px : {right - 50, right - 20, right - 1}) {
        SCOPED_TRACE(px);
        const HoverReadout r = hover_readout(VIEW, px, 7);
        EXPECT_LE(r.text_pos.x + static_cast<float>(r.text.size()) * 7, right);
        EXPECT_EQ(r.text_pos.x, px - 6 - static_cast<float>(r.text.size()) * 7);
    }
    EXPECT_EQ(hover_readout(VIEW, 525, 7).text_pos.x, 531);
}

} // namespace
} // namespace telvik::ui
