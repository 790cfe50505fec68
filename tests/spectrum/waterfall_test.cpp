/*
 * Checks how spectrum rows become waterfall pixels and how the Mark frequency follows a signal.
 * The picture tests hand rows and a reference level to paint_rows and read the RGBA bytes back
 * through pixel and row_is. The tracking tests write a Mark/Space pair straight into
 * Spectrum::power, without pushing samples, and call afc_step with settings from tracking. They
 * take the expected Mark from best_pair itself, so they test the step rather than the accuracy of
 * the search.
 */
#include "spectrum/waterfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace telvik {
namespace {

constexpr Rgba DARK{8, 10, 30, 255};
constexpr Rgba WHITE{255, 255, 255, 255};
constexpr std::size_t W = WaterfallImage::WIDTH, H = WaterfallImage::HEIGHT;

// Pixels are stored row by row from the top, four bytes each, so moving down one row skips 4 * W
// bytes.
Rgba pixel(const WaterfallImage &image, std::size_t column, std::size_t row) {
    const std::size_t at = 4 * (row * W + column);
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Compares alpha as well as colour and stops at the first difference.
bool row_is(const WaterfallImage &image, std::size_t row, Rgba colour) {
    for (std::size_t c = 0; c < W; ++c) {
        if (pixel(image, c, row) != colour) {
            return false;
        }
    }
    return true;
}

// The exact colours pin down linear interpolation between control points with fractions cut off.
// Values outside 0 to 1 take the nearest end, and NaN takes the bright end.
TEST(Palette, ControlPointsSegmentsAndClamping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        Rgba colour;
    };
    const Case cases[] = {
        {0.0f, {8, 10, 30, 255}},     {0.25f, {20, 40, 120, 255}},  {0.45f, {0, 150, 200, 255}},
        {0.65f, {60, 220, 120, 255}}, {0.85f, {250, 220, 40, 255}}, {1.0f, {255, 255, 255, 255}},
        {0.125f, {14, 25, 75, 255}},  // halfway along the first segment
        {0.9f, {251, 231, 111, 255}}, // a third of the last: 251.67, 231.67, 111.67 truncate
        {-0.5f, {8, 10, 30, 255}},    {1.5f, {255, 255, 255, 255}}, {-inf, {8, 10, 30, 255}},
        {inf, {255, 255, 255, 255}},  {nan, {255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(palette(c.x), c.colour) << "x = " << c.x;
    }
}

TEST(Waterfall, StartsFilledWithThePalettesDarkestColour) {
    const WaterfallImage image;
    ASSERT_EQ(image.rgba.size(), W * H * 4);
    for (std::size_t r = 0; r < H; ++r) {
        ASSERT_TRUE(row_is(image, r, DARK)) << "row " << r;
    }
    EXPECT_EQ(palette(0.0f), DARK);
}

TEST(Waterfall, EachRowColoursItsBinsOver45DbAboveTheReference) {
    const float reference = -62.5f;
    // Every bin not set below sits under the reference, which clamps to the darkest colour.
    std::vector<float> row(BINS, reference - 10.0f);
    row[1] = reference;
    // 0.125 of the 45 dB span, halfway along the first palette segment: (8 + 20) / 2 = 14, and
    // likewise 25 and 75.
    row[2] = reference + 0.125f * 45.0f;
    row[3] = reference + 45.0f;
    row[4] = reference + 100.0f;
    row[5] = std::numeric_limits<float>::quiet_NaN();
    row[556] = reference + 0.9f * 45.0f;

    WaterfallImage image;
    paint_rows(image, {row}, reference);
    EXPECT_EQ(pixel(image, 0, 0), DARK);
    EXPECT_EQ(pixel(image, 1, 0), DARK);
    EXPECT_EQ(pixel(image, 2, 0), (Rgba{14, 25, 75, 255}));
    EXPECT_EQ(pixel(image, 3, 0), WHITE);
    EXPECT_EQ(pixel(image, 4, 0), WHITE);
    EXPECT_EQ(pixel(image, 5, 0), WHITE);
    EXPECT_EQ(pixel(image, 556, 0), palette(0.9f));
    for (std::size_t r = 1; r < H; ++r) {
        ASSERT_TRUE(row_is(image, r, DARK)) << "row " << r;
    }
}

TEST(Waterfall, ScrollsDownOneRowPerSpectrumRowOldestFirst) {
    const float reference = 0.0f;
    const std::vector<float> white(BINS, 45.0f), mid(BINS, 0.125f * 45.0f);
    const Rgba mid_colour{14, 25, 75, 255};

    WaterfallImage image;
    paint_rows(image, {white, mid}, reference); // white is older, so it ends up below
    EXPECT_TRUE(row_is(image, 0, mid_colour));
    EXPECT_TRUE(row_is(image, 1, WHITE));
    EXPECT_TRUE(row_is(image, 2, DARK));

    // H - 2 further rows push the white one from row 1 to row H - 1, the last still visible.
    paint_rows(image, std::vector<std::vector<float>>(H - 2, mid), reference);
    EXPECT_TRUE(row_is(image, H - 1, WHITE));
    EXPECT_TRUE(row_is(image, H - 2, mid_colour));

    const WaterfallImage before = image;
    paint_rows(image, {}, reference); // a block that completed no row
    EXPECT_EQ(image.rgba, before.rgba);

    paint_rows(image, {mid}, reference); // the bottom row falls off
    for (std::size_t r = 0; r < H; ++r) {
        ASSERT_TRUE(row_is(image, r, mid_colour)) << "row " << r;
    }
}

TEST(Waterfall, RowsOfOtherLengthsPaintOnlyTheColumnsTheyHave) {
    WaterfallImage image;
    paint_rows(image, {std::vector<float>(BINS + 40, 45.0f)}, 0.0f); // longer: extra ignored
    EXPECT_TRUE(row_is(image, 0, WHITE));
    EXPECT_TRUE(row_is(image, 1, DARK));

    paint_rows(image, {std::vector<float>(10, -20.0f)}, 0.0f);
    // At -20 dB against a reference of 0 the ten columns present turn dark. The others stay white
    // because scrolling leaves the old top row in place beneath the new one.
    for (std::size_t c = 0; c < W; ++c) {
        // The columns a short row lacks keep what the top row showed before.
        ASSERT_EQ(pixel(image, c, 0), c < 10 ? DARK : WHITE) << "column " << c;
        ASSERT_EQ(pixel(image, c, 1), WHITE) << "column " << c;
    }
}

// --- signal tracking ---

// A smoothed spectrum at level 1 with a Mark/Space pair of bumps `amplitude` high.
Spectrum pair_spectrum(double mark_hz, double shift, float amplitude) {
    // The flat level of 1 keeps the median near 1, so a score is close to an absolute figure. With
    // both tones at level L it is about 2.5 * L: near 15 for amplitude 5 and near 5 for amplitude
    // 1.
    Spectrum s;
    for (std::size_t k = 0; k < BINS; ++k) {
        const double f = static_cast<double>(k) * BIN_HZ;
        // Each bump falls to 1/e at 12 Hz from its centre, a little over two bins.
        const double bump = std::exp(-std::pow((f - mark_hz) / 12.0, 2)) +
                            std::exp(-std::pow((f - mark_hz - shift) / 12.0, 2));
        s.power[k] = 1.0f + amplitude * static_cast<float>(bump);
    }
    return s;
}

// Where the search puts the Mark of the pair, on a whole-hertz grid.
double found_mark(const Spectrum &s, double shift) {
    // The result can be off the nominal Mark by a few hertz, because power is interpolated between
    // bins and peaks at one of them. Tests measure offsets from this value for that reason.
    // value() throws if the search finds nothing.
    return s.best_pair(100.0, 2800.0, shift).value().first;
}

// Fields not set here, afc_sweep among them, keep the defaults of DemodSettings.
DemodSettings tracking(double mark, double shift = 170.0, double afc_time = 8.0) {
    DemodSettings d;
    d.mark = mark;
    d.shift = shift;
    d.afc_time = afc_time;
    return d;
}

// A block of rows painted at once gives the picture of the same rows painted one by one,
// short rows included (their right part shows the row before them).
TEST(Waterfall, ABlockOfRowsPaintsLikeTheRowsOneByOne) {
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < 7; ++r) {
        // Rows 1 and 4 are short, with 150 and 300 values; the other five are full width.
        const std::size_t len = r % 3 == 1 ? 100 + 50 * static_cast<std::size_t>(r) : 557;
        std::vector<float> row(len);
        for (std::size_t i = 0; i < len; ++i)
            row[i] = -90.0f + static_cast<float>((i * 7 + static_cast<std::size_t>(r) * 13) % 50);
        rows.push_back(std::move(row));
    }
    WaterfallImage block, single;
    // These two use another reference level, so the older picture is painted in different colours
    // from the block.
    paint_rows(block, {rows[0], rows[1]}, -100.0f); // something below the block to scroll
    paint_rows(single, {rows[0]}, -100.0f);
    paint_rows(single, {rows[1]}, -100.0f);
    paint_rows(block, rows, -95.0f);
    for (const auto &row : rows)
        paint_rows(single, {row}, -95.0f);
    EXPECT_EQ(block.rgba, single.rgba);
}

TEST(Afc, FortyHertzOffMovesFiveThenEverSmallerSteps) {
    const Spectrum s = pair_spectrum(2165.0, 170.0, 5.0f);
    const double target = found_mark(s, 170.0);
    ASSERT_NEAR(target, 2165.0, 3.0);

    struct Case {
        double start_offset;
        double first_step;
        double settles_at; // the step rounds to nothing once under half a hertz
    };
    // The results differ because halves round upwards. At 4 Hz below the target, 4 / 8 = 0.5 still
    // moves the Mark up by one, and the next 3 / 8 rounds to nothing. At 4 Hz above, -0.5 rounds
    // back to the present Mark, so it stops there.
    for (const Case c : {Case{40, 5, 3}, Case{-40, -5, -4}}) {
        DemodSettings d = tracking(target - c.start_offset);
        d.afc = false; // the caller's business, not the step's
        std::vector<double> steps;
        // No value means no move, which ends the loop; the count limit inside catches a Mark that
        // oscillates.
        while (const auto next = afc_step(s, d)) {
            steps.push_back(*next - d.mark);
            d.mark = *next;
            ASSERT_LT(steps.size(), 100u);
        }
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), c.first_step);
        for (std::size_t i = 1; i < steps.size(); ++i) {
            EXPECT_LE(std::fabs(steps[i]), std::fabs(steps[i - 1])) << "step " << i;
            EXPECT_GE(std::fabs(steps[i]), 1.0) << "step " << i;
        }
        EXPECT_EQ(target - d.mark, c.settles_at) << "from offset " << c.start_offset;
    }
}

// A pair must score above 6 and lie at least 2 Hz from the present Mark before anything moves.
TEST(Afc, AcceptsOnlyClearPairsAtLeastTwoHertzAway) {
    const Spectrum strong = pair_spectrum(1500.0, 170.0, 5.0f);
    const Spectrum weak = pair_spectrum(1500.0, 170.0, 1.0f);
    const double target = found_mark(strong, 170.0);
    // Both spectra put the pair in the same place, so the refusal of the weak one below can only
    // come from its score.
    ASSERT_EQ(found_mark(weak, 170.0), target);
    ASSERT_GT(strong.best_pair(100, 2800, 170)->second, 6.0f);
    ASSERT_GT(weak.best_pair(100, 2800, 170)->second, 4.0f);
    ASSERT_LE(weak.best_pair(100, 2800, 170)->second, 6.0f);

    EXPECT_EQ(afc_step(strong, tracking(target - 40)), target - 35);
    EXPECT_EQ(afc_step(weak, tracking(target - 40)), std::nullopt);
    // An afc_time of 1 applies the full correction, so these 1 Hz offsets are refused for their
    // distance and not lost in rounding. At exactly 2 Hz the move goes through.
    EXPECT_EQ(afc_step(strong, tracking(target - 1, 170, 1)), std::nullopt);
    EXPECT_EQ(afc_step(strong, tracking(target + 1, 170, 1)), std::nullopt);
    EXPECT_EQ(afc_step(strong, tracking(target - 2, 170, 1)), target);
    EXPECT_EQ(afc_step(strong, tracking(target + 2, 170, 1)), target);
    // In a silent spectrum every candidate scores 0, far below the threshold.
    EXPECT_EQ(afc_step(Spectrum{}, tracking(target - 40)), std::nullopt);
}

// The correction is divided by afc_time, with anything below 1 and NaN counting as 1. For 3.0, 40
// / 3 = 13.3 gives a move of 13.
TEST(Afc, AfcTimeBelowOneAppliesTheWholeCorrection) {
    const Spectrum s = pair_spectrum(1800.0, 425.0, 5.0f);
    const double target = found_mark(s, 425.0);
    struct Case {
        double afc_time, moved;
    };
    for (const Case c : {Case{0.0, 40}, Case{0.5, 40}, Case{-3.0, 40}, Case{1.0, 40},
                         Case{std::nan(""), 40}, Case{2.0, 20}, Case{3.0, 13}}) {
        EXPECT_EQ(afc_step(s, tracking(target - 40, 425, c.afc_time)), target - 40 + c.moved)
            << "afc_time " << c.afc_time;
    }
}

// It is the new Mark that gets rounded, not the step. If the pair is found at 2164, a Mark of
// 2125.5 moves by 38.5 / 8 to 2130.31 and becomes 2130.
TEST(Afc, NewMarkIsAlwaysWholeHertz) {
    const Spectrum s = pair_spectrum(2165.0, 170.0, 5.0f);
    for (const double mark : {2125.3, 2125.5, 2124.9, 2200.25}) {
        const auto next = afc_step(s, tracking(mark));
        ASSERT_TRUE(next) << mark;
        EXPECT_EQ(*next, std::floor(*next)) << mark;
        const double found = s.best_pair(mark - 50, mark + 50, 170)->first;
        EXPECT_LE(std::fabs(*next - (mark + (found - mark) / 8.0)), 0.5) << mark;
    }
}

TEST(Afc, SweepIsAtLeastFiveHertz) {
    const Spectrum s = pair_spectrum(1500.0, 170.0, 5.0f);
    const double target = found_mark(s, 170.0);
    // The pair is 4 Hz away, outside a sweep of 0 but inside the minimum of 5, so reaching it
    // proves that the minimum applies.
    DemodSettings d = tracking(target - 4, 170, 1);
    d.afc_sweep = 0.0;
    EXPECT_EQ(afc_step(s, d), target);
    d.afc_sweep = std::nan("");
    EXPECT_EQ(afc_step(s, d), target);
}

// The limit is applied after the step and can override its direction: in the first case the pair
// lies above 2560, yet the Mark drops to 2530.
TEST(Afc, MarkStaysWithin100HzAnd2700HzMinusTheShift) {
    struct Case {
        double pair_mark, shift, mark, afc_time;
        std::optional<double> want;
    };
    const Case cases[] = {
        {2600, 170, 2560, 1, 2530.0},      // capped so the Space stays at 2700
        {108, 170, 60, 8, 100.0},          // a hand-edited low Mark is lifted to 100
        {200, 2600, 190, 1, 100.0},        // the range is the single value 100
        {200, 2650, 190, 1, std::nullopt}, // no room at all: the Mark stays
    };
    for (const Case &c : cases) {
        const Spectrum s = pair_spectrum(c.pair_mark, c.shift, 5.0f);
        // Makes sure each case has a pair that is strong and far enough away, so an unchanged Mark
        // can only be due to the limits.
        const auto pair = s.best_pair(c.mark - 50, c.mark + 50, c.shift);
        ASSERT_TRUE(pair && pair->second > 6.0f) << c.pair_mark;
        ASSERT_GE(std::fabs(pair->first - c.mark), 2.0) << c.pair_mark;
        EXPECT_EQ(afc_step(s, tracking(c.mark, c.shift, c.afc_time)), c.want)
            << c.pair_mark << " shift " << c.shift;
    }
}

} // namespace
} // namespace telvik
