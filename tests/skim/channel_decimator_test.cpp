#include "skim/channel_decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace telvik;

namespace {

// The amplitude of the output's component at `hz`, over its last second.
double amplitude_at(const std::vector<float> &out, double hz) {
    const std::size_t n = static_cast<std::size_t>(ChannelDecimator::RATE);
    std::complex<double> sum{0.0, 0.0};
    for (std::size_t i = out.size() - n; i < out.size(); ++i)
        sum += static_cast<double>(out[i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) /
                                   ChannelDecimator::RATE);
    return 2.0 * std::abs(sum) / static_cast<double>(n);
}

// The amplitude of a sine of the output's power over its last second, whatever its frequency.
double amplitude(const std::vector<float> &out) {
    const std::size_t n = static_cast<std::size_t>(ChannelDecimator::RATE);
    double sum = 0.0;
    for (std::size_t i = out.size() - n; i < out.size(); ++i)
        sum += static_cast<double>(out[i]) * static_cast<double>(out[i]);
    return std::sqrt(2.0 * sum / static_cast<double>(n));
}

} // namespace

// A tone of the pair comes out where the slice puts it (the receiver, reading the slice at the
// full rate, hears it at twice that), as strong as it went in; the tones of a strong neighbour
// 300 Hz away are far down (the nearer one, 130 Hz from the pair, less so), and so is anything
// far from the pair.
TEST(ChannelDecimator, KeepsThePairAndDropsItsNeighbours) {
    const double mark = 1400.0, shift = 170.0, centre = mark + shift / 2.0;
    const double out_centre = ChannelDecimator::OUTPUT_CENTRE_HZ;
    struct Case {
        const char *name;
        double in_hz;
        double lo, hi; // the output's amplitude
    };
    const Case cases[] = {
        {"Mark", mark, 0.99, 1.01},
        {"Space", mark + shift, 0.99, 1.01},
        {"the Space of a neighbour below", mark - 130.0, 0.0, 0.15},
        {"the Mark of a neighbour below", mark - 300.0, 0.0, 0.003},
        {"the Mark of a neighbour above", mark + 300.0, 0.0, 0.15},
        {"the Space of a neighbour above", mark + 300.0 + shift, 0.0, 0.003},
        {"far above", 4000.0, 0.0, 0.003},
        {"far below", 150.0, 0.0, 0.003},
    };
    ASSERT_TRUE(ChannelDecimator::fits(shift, 45.45));
    for (const Case &c : cases) {
        ChannelDecimator slice(centre, shift);
        std::vector<float> out;
        for (int i = 0; i < 3 * static_cast<int>(SAMPLE_HZ); ++i) {
            float y = 0.0f;
            const double t = static_cast<double>(i) / SAMPLE_HZ;
            if (slice.push(static_cast<float>(std::cos(2.0 * std::numbers::pi * c.in_hz * t)), y))
                out.push_back(y);
        }
        ASSERT_EQ(out.size(), 3 * SAMPLE_HZ / 2) << c.name;
        const double a = amplitude(out);
        EXPECT_GE(a, c.lo) << c.name;
        if (c.lo > 0.0) { // where the slice puts it
            EXPECT_NEAR(amplitude_at(out, out_centre + c.in_hz - centre), a, 0.01) << c.name;
        }
        EXPECT_LE(a, c.hi) << c.name;
    }
}
