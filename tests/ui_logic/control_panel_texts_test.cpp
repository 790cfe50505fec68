/*
 * Pins the exact strings and colours the control panel shows, from single formatted values to
 * whole drop-down lists. The number trimming is checked first, then the labels with their units,
 * then each preset array run through its formatter and joined into one string. A change of
 * wording, unit, preset or order therefore fails here.
 */
#include "app/ui/logic/control_panel_texts.h"
#include "app/ui/logic/trim_num.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>

namespace telvik::ui {
namespace {

// Rounding comes before trimming: 2.999 becomes 3.00 and then "3", and 0.001 becomes 0.00 and then
// "0". The zeros of 100 and 300 stand before the point and must stay.
TEST(TrimNum, KeepsTwoDecimalsAndDropsTrailingZerosAndPoint) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {45.45, "45.45"}, {170, "170"}, {22.5, "22.5"}, {7.5, "7.5"}, {0, "0"},
        {0.001, "0"},     {100, "100"}, {300, "300"},   {2.999, "3"}, {45.456, "45.46"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trim_num(c.value), c.text) << c.value;
}

TEST(ControlPanelTexts, ShownValues) {
    EXPECT_EQ(speed_text(45.45), "45.45 baud");
    EXPECT_EQ(speed_text(50), "50 baud");
    EXPECT_EQ(output_filter_text(22.5), "22.5 Hz");
    EXPECT_EQ(iir_text(60), "60 Hz");
    EXPECT_EQ(mark_text(2125), "2125");
    EXPECT_EQ(shift_text(170), "170");
    EXPECT_EQ(stop_bits_text(1), "1");
    EXPECT_EQ(stop_bits_text(1.5), "1.5");
    EXPECT_EQ(stop_bits_text(2), "2");
    // Space is mark plus shift: 2125 + 170 = 2295. The next case sums to 1000.5, a tie that goes
    // to the even 1000.
    EXPECT_EQ(space_text(2125, 170), "2295 Hz");
    // Whole-number formats round half to even.
    EXPECT_EQ(space_text(1000.25, 0.25), "1000 Hz");
    EXPECT_EQ(signal_level_text(640.4), "Livello segnale: 640");
    EXPECT_EQ(counts_text(120, 3), "car. 120  err. 3");
    // The largest 64-bit count shows that the number is neither narrowed nor printed as signed,
    // which would give -1.
    EXPECT_EQ(counts_text(0, std::numeric_limits<std::uint64_t>::max()),
              "car. 0  err. 18446744073709551615");
}

TEST(ControlPanelTexts, StateRow) {
    EXPECT_EQ(state_text(true), "⏺ SEGNALE");
    EXPECT_EQ(state_text(false), "○ in ascolto");
    EXPECT_EQ(state_colour(true), (Rgba{60, 220, 120, 255}));
    EXPECT_EQ(state_colour(false), (Rgba{160, 160, 160, 255}));
}

// The separator depends on the text gathered so far being empty, so the first entry gets none. The
// array length is deduced, which lets lists of different sizes share this helper.
template <std::size_t N>
std::string joined(const std::array<double, N> &list, std::string (*text)(double)) {
    std::string out;
    for (const double v : list)
        out += (out.empty() ? "" : ", ") + text(v);
    return out;
}

TEST(ControlPanelTexts, DropDownListsAsShown) {
    EXPECT_EQ(joined(MARK_PRESETS, mark_text), "2125, 2000, 1700, 1445, 1275, 1170, 1000, 915");
    EXPECT_EQ(joined(SHIFTS, shift_text), "23, 85, 160, 170, 182, 200, 240, 350, 425, 850");
    // 45 and 45.45 are separate entries, so the decimals must survive to tell them apart.
    EXPECT_EQ(joined(SPEEDS, speed_text),
              "22 baud, 45 baud, 45.45 baud, 50 baud, 56 baud, 75 baud, 100 baud, 110 baud, "
              "150 baud, 200 baud, 300 baud");
    EXPECT_EQ(joined(IIR_BANDWIDTHS, iir_text),
              "15 Hz, 20 Hz, 25 Hz, 30 Hz, 35 Hz, 40 Hz, 45 Hz, 50 Hz, 60 Hz, 70 Hz, 80 Hz, "
              "90 Hz, 100 Hz, 150 Hz, 200 Hz");
    EXPECT_EQ(joined(OUTPUT_FILTERS, output_filter_text),
              "20 Hz, 22.5 Hz, 25 Hz, 30 Hz, 35 Hz, 40 Hz, 45 Hz, 50 Hz, 60 Hz, 70 Hz, 80 Hz, "
              "100 Hz, 150 Hz, 200 Hz, 300 Hz, 600 Hz");
    EXPECT_EQ(joined(STOP_BITS, stop_bits_text), "1, 1.5, 2");
}

} // namespace
} // namespace telvik::ui
