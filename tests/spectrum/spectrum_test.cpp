/*
 * Drives Spectrum one sample at a time with synthetic noise and tones and compares its public
 * results with independent references. noise and add_tone build a signal, push feeds it in, and
 * each completed hop refreshes rows, spectrum_db, power and noise_floor, which the tests then
 * read. The strictest reference is direct_row_power, a plain double-precision transform of the
 * same window. Fixed random seeds keep the input repeatable, so the tolerances are judged on the
 * same data in each run.
 */
#include "spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <random>
#include <type_traits>

namespace telvik {
namespace {

constexpr double RATE = 11025.0;

std::vector<float> noise(std::size_t n, double sigma, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    std::vector<float> out(n);
    for (float &x : out) {
        x = static_cast<float>(gauss(rng));
    }
    return out;
}

// Adds onto what is already there, so calls can stack several tones over noise. The phase counts
// from sample 0 of the vector.
void add_tone(std::vector<float> &samples, double hz, double amplitude) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] += static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / RATE));
    }
}

// Ignores which pushes complete a row; callers look only at the state left by the last one.
void push_all(Spectrum &s, const std::vector<float> &samples) {
    for (float x : samples) {
        s.push(x);
    }
}

// Dividing by 2047 rather than 2048 makes the window symmetric: both i = 0 and i = 2047 give zero.
double hann(std::size_t i) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / 2047.0);
}

// Linear power per kept bin of the 2048 samples ending at `end` (zeros before the start), by a
// direct transform in double precision.
std::vector<double> direct_row_power(const std::vector<float> &samples, std::size_t end) {
    std::vector<double> frame(FFT_LEN, 0.0);
    for (std::size_t i = 0; i < FFT_LEN; ++i) {
        // Signed, because early windows begin before the first sample: with end = 512, i = 0 gives
        // -1536 and the first real sample lands at i = 1536. Unsigned arithmetic would wrap and
        // defeat the check below.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(end) -
                                  static_cast<std::ptrdiff_t>(FFT_LEN) +
                                  static_cast<std::ptrdiff_t>(i);
        if (at >= 0) {
            frame[i] = samples[static_cast<std::size_t>(at)] * hann(i);
        }
    }
    std::vector<std::complex<double>> twiddle(FFT_LEN);
    for (std::size_t j = 0; j < FFT_LEN; ++j) {
        twiddle[j] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j) /
                                         static_cast<double>(FFT_LEN));
    }
    std::vector<double> power(BINS);
    for (std::size_t k = 0; k < BINS; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < FFT_LEN; ++i) {
            // The factor repeats every 2048 steps, so the product k * i can be reduced to an index
            // into the table instead of computing a sine and cosine for each term.
            sum += frame[i] * twiddle[k * i % FFT_LEN];
        }
        // 1048576 is 2^20, or 1024 squared. A sine of amplitude 1 centred on a bin sums to about
        // 512 under this window, so its power comes out near 0.25, about -6 dB.
        power[k] = std::norm(sum) / 1048576.0;
    }
    return power;
}

TEST(Spectrum, StartsEmptyAndMovesButDoesNotCopy) {
    static_assert(!std::is_copy_constructible_v<Spectrum>);
    static_assert(!std::is_copy_assignable_v<Spectrum>);
    static_assert(std::is_nothrow_move_constructible_v<Spectrum>);
    static_assert(std::is_nothrow_move_assignable_v<Spectrum>);

    Spectrum s;
    EXPECT_EQ(s.power, std::vector<float>(BINS, 0.0f));
    EXPECT_EQ(s.spectrum_db, std::vector<float>(BINS, -100.0f));
    EXPECT_TRUE(s.rows.empty());
    EXPECT_EQ(s.noise_floor, -80.0f);

    // The FFT plan travels with a move: the hop count carries on and rows keep coming.
    for (int i = 0; i < 300; ++i) {
        s.push(0.1f);
    }
    Spectrum moved = std::move(s);
    // 300 samples went in before the move, so 211 more make 511 and the next one completes the
    // hop.
    for (int i = 0; i < 211; ++i) {
        ASSERT_FALSE(moved.push(0.1f));
    }
    EXPECT_TRUE(moved.push(0.1f));
    Spectrum assigned;
    assigned = std::move(moved);
    for (int i = 0; i < 511; ++i) {
        ASSERT_FALSE(assigned.push(0.1f));
    }
    EXPECT_TRUE(assigned.push(0.1f));
    // One row was completed before the assignment and one after it, so the stored rows travel
    // along too.
    EXPECT_EQ(assigned.rows.size(), 2u);
}

TEST(Spectrum, CompletesARowEvery512thSample) {
    Spectrum s;
    std::vector<std::size_t> completed;
    // Counts from 1, so i is the number of samples pushed so far. The first row is due at 512,
    // long before a full window of 2048 samples has arrived.
    for (std::size_t i = 1; i <= 4 * HOP; ++i) {
        if (s.push(0.25f * static_cast<float>(std::sin(0.3 * static_cast<double>(i))))) {
            completed.push_back(i);
        }
    }
    EXPECT_EQ(completed, (std::vector<std::size_t>{512, 1024, 1536, 2048}));
    ASSERT_EQ(s.rows.size(), 4u);
    for (const auto &row : s.rows) {
        EXPECT_EQ(row.size(), BINS);
    }
    EXPECT_EQ(s.take_rows().size(), 4u);
    EXPECT_TRUE(s.rows.empty());
}

// Window over the ring oldest first, the 2^-20 scaling, dB rows, the 0.6/0.4 smoothing and
// the floor, all checked against a direct transform; the early rows include the zeros the
// ring starts with.
TEST(Spectrum, RowsPowerAndFloorMatchADirectTransform) {
    std::vector<float> samples = noise(6 * HOP, 0.05, 7);
    add_tone(samples, 1000.0, 0.3);
    add_tone(samples, 2295.0, 0.1);

    Spectrum s;
    // The model starts from the same state as a new Spectrum, zero power and a floor of -80,
    // because both are recursive and a different start would show in all six rows.
    std::vector<double> power(BINS, 0.0);
    double floor = -80.0;
    std::size_t row_count = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        if (!s.push(samples[n])) {
            continue;
        }
        ++row_count;
        const std::vector<double> p = direct_row_power(samples, n + 1);
        std::vector<double> db(BINS);
        for (std::size_t k = 0; k < BINS; ++k) {
            // Smoothing works on linear power, while the dB row below comes from this window
            // alone.
            power[k] = 0.6 * power[k] + 0.4 * p[k];
            // The small offset keeps the logarithm finite: zero power reads -120 dB.
            db[k] = 10.0 * std::log10(p[k] + 1e-12);
        }
        std::vector<double> sorted = db;
        std::sort(sorted.begin(), sorted.end());
        // Element 139 of 557 sorted bins is the 25th percentile. The floor moves a tenth of the
        // way to it per row.
        floor = 0.9 * floor + 0.1 * sorted[139];

        const std::vector<float> &row = s.rows.back();
        EXPECT_EQ(row, s.spectrum_db);
        for (std::size_t k = 0; k < BINS; ++k) {
            ASSERT_NEAR(row[k], db[k], 0.05) << "row " << row_count << " bin " << k;
            // The tolerance is relative, since bin powers span many decades; the tiny constant
            // covers bins close to zero.
            ASSERT_NEAR(s.power[k], power[k], 1e-4 * power[k] + 1e-12)
                << "row " << row_count << " bin " << k;
        }
        EXPECT_NEAR(s.noise_floor, floor, 0.01) << "row " << row_count;
    }
    // Guards against a push that never reports a row, which would skip every check in the loop.
    EXPECT_EQ(row_count, 6u);
}

TEST(Spectrum, KeepsThe64NewestRowsWhenNobodyTakesThem) {
    const std::vector<float> samples = noise(65 * HOP, 0.1, 3);
    Spectrum kept, taken;
    std::vector<std::vector<float>> all;
    for (float x : samples) {
        kept.push(x);
        // Emptying this one after each row keeps it clear of the limit, so it records all 65 rows
        // for comparison.
        if (taken.push(x)) {
            auto rows = taken.take_rows();
            all.insert(all.end(), rows.begin(), rows.end());
        }
    }
    ASSERT_EQ(all.size(), 65u);
    ASSERT_EQ(kept.rows.size(), MAX_ROWS);
    // Only the oldest row may be missing, and the rest must keep their order.
    EXPECT_EQ(kept.rows, std::vector<std::vector<float>>(all.begin() + 1, all.end()));
}

TEST(Spectrum, ToneAt2125HzPeaksInBins394And395) {
    // Five hops are 2560 samples, so the last window of 2048 holds nothing but tone.
    std::vector<float> samples(5 * HOP, 0.0f);
    add_tone(samples, 2125.0, 0.5);
    Spectrum s;
    push_all(s, samples);

    std::vector<std::size_t> order(BINS);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return s.spectrum_db[a] > s.spectrum_db[b]; });
    // 2125 Hz lies at 2125 * 2048 / 11025 = 394.7 bins, between the two. Their order is left open.
    EXPECT_EQ(std::min(order[0], order[1]), 394u);
    EXPECT_EQ(std::max(order[0], order[1]), 395u);
    const float peak = s.spectrum_db[order[0]];
    for (std::size_t k = 0; k < BINS; ++k) {
        // Outside about ten bins either side of the tone, leakage must be at least 50 dB down.
        if (k < 385 || k > 405) {
            EXPECT_LT(s.spectrum_db[k], peak - 50.0f) << "bin " << k;
        }
    }
}

// White noise of variance sigma^2 gives exponentially distributed bin powers of mean
// sigma^2 * sum(w^2) / 2^20; their 25th percentile is -ln(0.75) times the mean. A strong
// carrier occupies a few bins only and must not lift the floor.
TEST(Spectrum, NoiseFloorSettlesOnTheNoiseLevel) {
    double window_energy = 0.0;
    for (std::size_t i = 0; i < FFT_LEN; ++i) {
        window_energy += hann(i) * hann(i);
    }
    struct Case {
        double sigma;
        double tone_amplitude;
    };
    for (const Case c : {Case{0.1, 0.0}, Case{0.01, 0.0}, Case{0.01, 0.8}}) {
        // After 300 rows the starting floor of -80 has a weight of 0.9^300, which is negligible.
        std::vector<float> samples = noise(300 * HOP, c.sigma, 11);
        add_tone(samples, 1500.0, c.tone_amplitude);
        Spectrum s;
        push_all(s, samples);
        // The window energy is about 768, so sigma 0.1 gives roughly -56.8 dB and sigma 0.01 gives
        // 20 dB less.
        const double expected =
            10.0 * std::log10(-std::log(0.75) * c.sigma * c.sigma * window_energy / 1048576.0);
        EXPECT_NEAR(s.noise_floor, expected, 1.0)
            << "sigma " << c.sigma << " tone " << c.tone_amplitude;
    }
}

TEST(Spectrum, MedianPowerIsElement278OfTheSortedPower) {
    Spectrum s;
    std::iota(s.power.begin(), s.power.end(), 0.0f);
    // Shuffled, so that the median has to come from the order of the values and not from their
    // position.
    std::shuffle(s.power.begin(), s.power.end(), std::mt19937(5));
    EXPECT_EQ(s.median_power(), 278.0f);
}

// One NaN, infinite or absurd sample would otherwise leave the smoothed power and the floor
// non-finite for the rest of the session.
TEST(Spectrum, BadSamplesPassWithoutPoisoningTheSpectrum) {
    std::vector<float> samples = noise(120 * HOP, 0.1, 9);
    std::vector<float> clean = samples;
    // 1e30 and -1e38 are finite as float, but their squares overflow it, so testing the input for
    // finiteness alone would let them through.
    const std::array<float, 5> bad{std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e38f};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        samples[3000 + 100 * i] = bad[i];
        // The reference gets silence in the same places, so both signals agree outside the five
        // bad positions.
        clean[3000 + 100 * i] = 0.0f;
    }
    Spectrum hit, reference;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        hit.push(samples[n]);
        reference.push(clean[n]);
        // Checked after each sample, not just at row ends, so a failure names the sample at which
        // it first shows.
        for (float v : hit.spectrum_db) {
            ASSERT_TRUE(std::isfinite(v)) << "sample " << n;
        }
        ASSERT_TRUE(std::isfinite(hit.noise_floor)) << "sample " << n;
    }
    // Once the bad samples have left the window the rows are the clean ones again and the
    // smoothed values have converged back.
    EXPECT_EQ(hit.spectrum_db, reference.spectrum_db);
    // The floor and power remember older rows, so they only converge: over the remaining 110 rows
    // an old difference shrinks by 0.9^110 in the floor and 0.6^110 in the power.
    EXPECT_NEAR(hit.noise_floor, reference.noise_floor, 0.01);
    for (std::size_t k = 0; k < BINS; ++k) {
        ASSERT_NEAR(hit.power[k], reference.power[k], 1e-4 * reference.power[k]) << "bin " << k;
    }
}

} // namespace
} // namespace telvik
