#include "dsp/modulator.h"

#include "dsp/test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace telvik {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

struct ToneRun {
    double freq;
    std::size_t samples;
    bool operator==(const ToneRun &) const = default;
};

// The tone of every sample, read from the phase advance, gathered into runs.
std::vector<ToneRun> tone_runs(Modulator &m, std::size_t n) {
    std::vector<ToneRun> runs;
    for (std::size_t i = 0; i < n; ++i) {
        const double before = m.phase;
        m.next();
        double step = m.phase - before;
        if (step < 0.0)
            step += TWO_PI;
        const double f = std::round(step * 11025.0 / TWO_PI * 1000.0) / 1000.0;
        if (runs.empty() || runs.back().freq != f)
            runs.push_back({f, 0});
        ++runs.back().samples;
    }
    return runs;
}

// Codes of the characters waiting in the queue (start bit, five data bits, stop element each).
std::vector<int> queued_codes(const Modulator &m) {
    std::vector<int> codes;
    for (std::size_t i = 0; i + 7 <= m.queue.size(); i += 7) {
        int code = 0;
        for (int b = 0; b < 5; ++b)
            code |= (m.queue[i + 1 + b].mark ? 1 : 0) << b;
        codes.push_back(code);
    }
    return codes;
}

std::size_t ceil_samples(double bits, double baud) {
    return static_cast<std::size_t>(std::ceil(bits * 11025.0 / baud));
}

TEST(Modulator, QueueCodeAppendsStartFiveDataBitsAndStop) {
    Modulator m;
    m.queue_code(22); // 10110: bits 0..4 are 0 1 1 0 1
    const std::deque<ModElement> expected = {{false, 1.0}, {false, 1.0}, {true, 1.0}, {true, 1.0},
                                             {false, 1.0}, {true, 1.0},  {true, 1.5}};
    EXPECT_EQ(m.queue, expected);
    EXPECT_EQ(m.queued(), 7U);

    // The stop length is read when a character is queued.
    m.stop_bits = 2.0;
    m.queue_code(22);
    EXPECT_EQ(m.queue[6].length, 1.5);
    EXPECT_EQ(m.queue[13].length, 2.0);
}

TEST(Modulator, StartSendsTwoLtrsThenDiddles) {
    Modulator m;
    m.encoder.figs = true;
    m.start();
    EXPECT_FALSE(m.encoder.figs);
    EXPECT_EQ(queued_codes(m), (std::vector<int>{31, 31}));

    const double baud = 45.45;
    const auto runs = tone_runs(m, ceil_samples(15.0, baud) + 300);
    ASSERT_GE(runs.size(), 5U);
    const double mark = 2125.0, space = 2295.0;
    // Space one bit, Mark 6.5 bits, twice; the idle LTRS then starts with its start bit.
    EXPECT_EQ(runs[0], (ToneRun{space, ceil_samples(1.0, baud)}));
    EXPECT_EQ(runs[1], (ToneRun{mark, ceil_samples(7.5, baud) - ceil_samples(1.0, baud)}));
    EXPECT_EQ(runs[2], (ToneRun{space, ceil_samples(8.5, baud) - ceil_samples(7.5, baud)}));
    EXPECT_EQ(runs[3], (ToneRun{mark, ceil_samples(15.0, baud) - ceil_samples(8.5, baud)}));
    EXPECT_EQ(runs[4].freq, space);
}

TEST(Modulator, IdleFill) {
    // Without diddle: one continuous Mark sine, phase never reset.
    Modulator steady;
    steady.diddle = false;
    for (int n = 1; n <= 20000; ++n)
        ASSERT_NEAR(steady.next(), std::sin(TWO_PI * 2125.0 * n / 11025.0), 1e-9) << n;
    EXPECT_LE(steady.queued(), 1U);

    // With diddle: LTRS characters, whose only Space is the start bit.
    Modulator diddle;
    const auto runs = tone_runs(diddle, 20 * 1820);
    ASSERT_GE(runs.size(), 30U);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const bool space = i % 2 == 0;
        EXPECT_EQ(runs[i].freq, space ? 2295.0 : 2125.0) << i;
        if (space)
            EXPECT_TRUE(runs[i].samples == 242 || runs[i].samples == 243) << runs[i].samples;
        else
            EXPECT_TRUE(runs[i].samples == 1576 || runs[i].samples == 1577) << runs[i].samples;
    }
}

TEST(Modulator, ReverseSwapsTheTones) {
    Modulator m;
    m.reverse = true;
    m.mark = 1275.0;
    m.shift = 850.0;
    m.queue_code(CODE_LTRS);
    const auto runs = tone_runs(m, 1000);
    EXPECT_EQ(runs[0].freq, 1275.0); // start bit (Space) on the lower tone
    EXPECT_EQ(runs[1].freq, 2125.0); // Mark on mark + shift
}

TEST(Modulator, BitsAverageExactlyTheBitLength) {
    for (const double baud : {45.45, 50.0, 75.0, 100.0}) {
        Modulator m;
        m.baud = baud;
        const int bits = 400;
        for (int i = 0; i < bits; ++i)
            m.queue.push_back({i % 2 == 0, 1.0});
        const auto runs = tone_runs(m, ceil_samples(bits, baud));
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(bits)) << baud;
        const double length = 11025.0 / baud;
        std::size_t total = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_LE(std::fabs(static_cast<double>(runs[k].samples) - length), 1.0);
            total += runs[k].samples;
            // Boundaries stay within one sample of the ideal clock: no drift.
            EXPECT_LT(std::fabs(static_cast<double>(total) - (k + 1) * length), 1.0) << k;
        }
    }
}

TEST(Modulator, PhaseIsContinuousAcrossToneChanges) {
    Modulator m;
    m.queue_text("RYRYRY 12345");
    const auto x = test::render_queue(m, 0);
    const double max_step = 2.0 * std::sin(std::numbers::pi * 2295.0 / 11025.0);
    double worst = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - x[i - 1]));
    EXPECT_LE(worst, max_step + 1e-12);
    EXPECT_GT(worst, 0.9 * max_step);
}

TEST(Modulator, QueueTextEncodesWithPersistentCase) {
    Modulator m;
    m.queue_text("cq1");
    EXPECT_EQ(queued_codes(m), (std::vector<int>{14, 23, 27, 23}));
    m.queue.clear();
    m.queue_text(U"DE");
    EXPECT_EQ(queued_codes(m), (std::vector<int>{31, 9, 1}));

    // UTF-8 and UTF-32 give the same elements; malformed bytes and uncoded characters vanish.
    Modulator a, b;
    a.queue_text("A\xFF\xC3\xA9"
                 "B");
    b.queue_text(U"AB");
    EXPECT_EQ(a.queue, b.queue);
    EXPECT_EQ(a.queued(), 14U);
}

} // namespace
} // namespace telvik
