#include "dsp/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace telvik {
namespace {

constexpr double PI = std::numbers::pi;
constexpr double RATE = 5512.5;

// Gain of a tap set at frequency f (Hz) at rate fs.
double gain_at(const std::vector<double> &taps, double f, double fs) {
    std::complex<double> acc = 0.0;
    for (std::size_t i = 0; i < taps.size(); ++i)
        acc += taps[i] * std::polar(1.0, -2.0 * PI * f / fs * static_cast<double>(i));
    return std::abs(acc);
}

void expect_symmetric(const std::vector<double> &taps) {
    for (std::size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], taps[taps.size() - 1 - i], 1e-15) << "tap " << i;
}

TEST(Fir, NewestSampleMeetsFirstTapAcrossTheWrap) {
    Fir fir({1.0, 10.0, 100.0});
    EXPECT_EQ(fir.history, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(fir.filter(1.0), 1.0);
    EXPECT_EQ(fir.filter(2.0), 2.0 + 10.0);
    EXPECT_EQ(fir.filter(3.0), 3.0 + 20.0 + 100.0);
    EXPECT_EQ(fir.pos, 0U);
    EXPECT_EQ(fir.filter(4.0), 4.0 + 30.0 + 200.0); // ring has wrapped
    // Writing without reading still advances the ring.
    fir.write(5.0);
    EXPECT_EQ(fir.output(), 5.0 + 40.0 + 300.0);
    EXPECT_EQ(fir.pos, 2U);
}

TEST(Fir, SingleTapIsIdentity) {
    Fir fir({1.0});
    for (const double x : {0.5, -2.0, 7.25})
        EXPECT_EQ(fir.filter(x), x);
}

TEST(LowpassTaps, ReceiverDesignIsSymmetricWithUnityDcGain) {
    const auto taps = lowpass_taps(31, 2600.0 / 5512.5);
    ASSERT_EQ(taps.size(), 31U);
    expect_symmetric(taps);
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-12);
    EXPECT_EQ(std::max_element(taps.begin(), taps.end()) - taps.begin(), 15);
    // Passes the RTTY tones at the input rate (softly: only 31 taps), stops what would alias
    // past 2756 Hz after decimation.
    EXPECT_NEAR(gain_at(taps, 1000.0, 11025.0), 1.0, 0.01);
    EXPECT_GT(gain_at(taps, 2125.0, 11025.0), 0.9);
    EXPECT_LT(gain_at(taps, 4000.0, 11025.0), 0.01);
}

TEST(BandpassTaps, DefaultBandHasUnityGainAtCentre) {
    const auto taps = bandpass_taps(56, 2075.0, 2345.0, RATE);
    ASSERT_EQ(taps.size(), 56U);
    expect_symmetric(taps);
    EXPECT_NEAR(gain_at(taps, 2210.0, RATE), 1.0, 1e-12);
    EXPECT_LT(gain_at(taps, 1000.0, RATE), 0.01);
    EXPECT_LT(gain_at(taps, 0.0, RATE), 0.01);
}

TEST(BandpassTaps, OddLengthCentreTapIsTheBandWidth) {
    // Unnormalised centre is 2 (hi - lo) / fs with window value 1; the rest is the gain divisor.
    const auto taps = bandpass_taps(9, 1000.0, 1500.0, RATE);
    expect_symmetric(taps);
    EXPECT_NEAR(gain_at(taps, 1250.0, RATE), 1.0, 1e-12);
    EXPECT_GT(taps[4], 0.0);
}

TEST(Resonator, PeaksNearUnityAtItsCentre) {
    for (const double f : {1275.0, 2125.0, 2295.0}) {
        Resonator r;
        r.design(f, 60.0, RATE);
        EXPECT_NEAR(r.a2, -std::exp(-2.0 * PI * 60.0 / RATE), 1e-15);
        // Steady-state amplitude of a sine at the centre and one 200 Hz away.
        auto amplitude = [&](double tone) {
            Resonator q = r;
            double peak = 0.0;
            for (int n = 0; n < 20000; ++n) {
                const double y = q.step(std::sin(2.0 * PI * tone * n / RATE));
                if (n > 15000)
                    peak = std::max(peak, std::fabs(y));
            }
            return peak;
        };
        EXPECT_NEAR(amplitude(f), 1.0, 0.06) << f;
        EXPECT_LT(amplitude(f + 200.0), 0.2) << f;
    }
}

TEST(Resonator, ZeroBandwidthIsAnUndampedOscillator) {
    Resonator r;
    r.design(1000.0, 0.0, RATE);
    EXPECT_EQ(r.a2, -1.0);
    EXPECT_NEAR(r.b0, std::sin(2.0 * PI * 1000.0 / RATE), 1e-15);
    // An impulse rings on without decay.
    double late_peak = 0.0;
    r.step(1.0);
    for (int n = 0; n < 50000; ++n) {
        const double y = r.step(0.0);
        if (n > 45000)
            late_peak = std::max(late_peak, std::fabs(y));
    }
    EXPECT_NEAR(late_peak, 1.0, 1e-3);
}

TEST(Resonator, DesignKeepsTheState) {
    Resonator r;
    r.design(1000.0, 60.0, RATE);
    r.step(1.0);
    r.step(0.5);
    const double y1 = r.y1, y2 = r.y2;
    r.design(2000.0, 30.0, RATE);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.y2, y2);
}

TEST(MovingAverage, RampsUpThenSlides) {
    MovingAverage avg(4);
    EXPECT_EQ(avg.mean(), 0.0);
    avg.push(4.0);
    EXPECT_EQ(avg.mean(), 1.0); // divides by the length, not the count so far
    for (const double v : {4.0, 4.0, 4.0})
        avg.push(v);
    EXPECT_EQ(avg.mean(), 4.0);
    avg.push(8.0); // replaces the oldest 4
    EXPECT_EQ(avg.mean(), 5.0);
    EXPECT_EQ(avg.pos, 1U);
    EXPECT_EQ(MovingAverage(0).buffer.size(), 1U);
}

} // namespace
} // namespace telvik
