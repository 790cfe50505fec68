#include "spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>

namespace telvik {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A smoothed spectrum of a real two-tone signal with a little noise.
Spectrum two_tones(double mark_hz, double space_hz) {
    std::mt19937_64 rng(21);
    std::normal_distribution<double> gauss(0.0, 0.01);
    Spectrum s;
    for (std::size_t i = 0; i < 20 * HOP; ++i) {
        const double t = static_cast<double>(i) / 11025.0;
        s.push(static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * mark_hz * t) +
                                  0.3 * std::sin(2.0 * std::numbers::pi * space_hz * t) +
                                  gauss(rng)));
    }
    return s;
}

// Power only in bin 186 (1001.29 Hz). Of the whole-hertz candidates, 1001 Hz lies closest to
// it, as a Mark; 831 Hz puts its Space at exactly the same frequency and scores the same.
Spectrum spike_at_bin_186() {
    Spectrum s;
    s.power[186] = 1.0f;
    return s;
}

TEST(BestPair, FindsTheToneWithinTheSearchRangeOnly) {
    const Spectrum s = two_tones(2125.0, 2295.0);
    struct Case {
        double lo, hi;
        double want_min, want_max;
    };
    for (const Case c : {Case{2075, 2175, 2122, 2128}, Case{250, 2530, 2122, 2128},
                         Case{2000, 2100, 2000, 2100}, Case{2150, 2250, 2150, 2250}}) {
        const auto found = s.best_pair(c.lo, c.hi, 170.0);
        ASSERT_TRUE(found) << c.lo << ".." << c.hi;
        EXPECT_GE(found->first, c.want_min) << c.lo << ".." << c.hi;
        EXPECT_LE(found->first, c.want_max) << c.lo << ".." << c.hi;
    }
    // Against the noise the real pair stands out far beyond what AFC asks for.
    EXPECT_GT(s.best_pair(2075, 2175, 170.0)->second, 100.0f);
}

TEST(BestPair, SearchesOnlyWhereAMarkAndItsSpaceFit) {
    const Spectrum s = two_tones(1000.0, 1170.0);
    struct Case {
        double lo, hi, shift;
        std::optional<double> mark; // nothing expected when empty
    };
    const Case cases[] = {
        {0, 99.5, 170, std::nullopt},    // below the lowest Mark
        {500, 400, 170, std::nullopt},   // empty range
        {2810, 2900, 170, std::nullopt}, // Space would reach 2980
        {2809, 2900, 170, 2809.0},       // exactly one candidate left
        {40, 100, 170, 100.0},           // starts at 100 Hz whatever lo says
        {NaN, 2000, 170, std::nullopt},  {500, NaN, 170, std::nullopt},
        {500, 2000, NaN, std::nullopt},  {500, 2000, INF, std::nullopt},
        {-INF, 100, 170, 100.0},
    };
    for (const Case &c : cases) {
        const auto found = s.best_pair(c.lo, c.hi, c.shift);
        ASSERT_EQ(found.has_value(), c.mark.has_value()) << c.lo << ".." << c.hi << " " << c.shift;
        if (c.mark) {
            EXPECT_EQ(found->first, *c.mark) << c.lo << ".." << c.hi;
        }
    }
}

TEST(BestPair, EqualScoresKeepTheLowerMark) {
    const Spectrum spike = spike_at_bin_186();
    const auto both = spike.best_pair(700, 1100, 170);
    const auto mark_only = spike.best_pair(850, 1100, 170);
    ASSERT_TRUE(both && mark_only);
    EXPECT_EQ(both->first, 831.0);
    EXPECT_EQ(mark_only->first, 1001.0);
    EXPECT_EQ(both->second, mark_only->second);

    // A silent spectrum: every candidate scores 0, so the first one is kept.
    const auto silent = Spectrum{}.best_pair(500, 600, 170);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->first, 500.0);
    EXPECT_EQ(silent->second, 0.0f);
}

// Power rising by 1 per bin: the power at F is F / BIN_HZ between the bins, and the median
// of the spectrum is 278.
TEST(BestPair, ScoresInterpolatedPowerAsARatioToTheMedian) {
    Spectrum ramp;
    std::iota(ramp.power.begin(), ramp.power.end(), 0.0f);
    const auto found = ramp.best_pair(1000, 1000, 170);
    ASSERT_TRUE(found);
    const double m = 1000.0 / BIN_HZ, s = 1170.0 / BIN_HZ;
    EXPECT_NEAR(found->second, ((m + s) * 0.25 + 2.0 * m) / 278.0, 1e-5);
    // Rising scores: the highest Mark of the range wins.
    EXPECT_EQ(ramp.best_pair(1000, 1050.5, 170)->first, 1050.0);
}

// A hand-edited negative shift with a huge range must neither hang nor change the answer.
TEST(BestPair, NegativeShiftOverAHugeRangeStaysQuick) {
    const Spectrum spike = spike_at_bin_186();
    struct Case {
        double lo, hi, shift, mark;
    };
    for (const Case c : {Case{100, 1e12, -1e9, 1001.0}, Case{2000, 1e12, -1e9, 1e9 + 1001.0},
                         Case{100, INF, -INF, 1001.0}, Case{100, 1e300, -1e300, 1001.0}}) {
        const auto found = spike.best_pair(c.lo, c.hi, c.shift);
        ASSERT_TRUE(found) << c.lo << " " << c.shift;
        EXPECT_EQ(found->first, c.mark) << c.lo << " " << c.shift;
    }
}

} // namespace
} // namespace telvik
