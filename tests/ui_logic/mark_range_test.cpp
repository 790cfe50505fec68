#include "app/ui/logic/mark_range.h"
#include "app/ui/logic/waterfall_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace telvik::ui {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(MarkRange, PullsMarkIntoRangeOrLeavesItWhenEmpty) {
    const struct {
        double mark, shift, pulled;
    } cases[] = {
        {2125, 170, 2125},  {2125, 850, 1850}, // a wider shift lowers the ceiling
        {2530, 170, 2530},  {2531, 170, 2530}, {100, 170, 200},
        {200, 170, 200},    {900, 2500, 200},  // a single allowed value
        {2000, 2600, 2000}, {2000, NaN, 2000}, // empty range: unchanged
    };
    for (const auto &c : cases)
        EXPECT_EQ(pull_mark(c.mark, c.shift), c.pulled) << c.mark << " / " << c.shift;
    EXPECT_EQ(mark_range(850), (MarkRange{200, 1850}));
    EXPECT_FALSE(mark_range(2501));
}

TEST(MarkRange, ClickSetsRoundedLimitedMark) {
    const WaterfallGeometry view{100, 50, 600}; // 5 Hz per pixel
    const WaterfallGeometry unit{0, 0, 3000};   // 1 Hz per pixel
    const struct {
        WaterfallGeometry g;
        float px;
        double shift;
        bool secondary;
        std::optional<double> mark;
    } cases[] = {
        {view, 100, 170, false, 200},  // left edge: 0 Hz, pulled up
        {view, 700, 170, false, 2530}, // right edge: 3000 Hz, pulled down
        {view, 400, 170, false, 1500},
        {view, 559, 170, true, 2125},      // Space put at 2295 Hz
        {view, 100, 170, true, 200},       // Space at 0 Hz: Mark below range
        {unit, 1000.5f, 170, false, 1001}, // half away from zero
        {unit, 1000.4f, 170, false, 1000},
        {unit, 1001.5f, 170, false, 1002},
        {unit, 1200.5f, 85, true, 1116}, // 1115.5 rounds up
        {view, 400, 2500, false, 200},
        {view, 400, 2600, false, std::nullopt}, // no allowed Mark
        {view, 400, NaN, true, std::nullopt},
        {{100, 50, 0}, 400, 170, false, std::nullopt}, // zero-width view
        {{100, 50, 0}, 100, 170, false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mark_for_click(c.g, c.px, c.shift, c.secondary), c.mark)
            << c.px << " shift " << c.shift << (c.secondary ? " secondary" : "");
}

} // namespace
} // namespace telvik::ui
