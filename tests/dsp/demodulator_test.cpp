#include "dsp/demodulator.h"

#include "dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace telvik {
namespace {

using test::append;
using test::receive;
using test::render;
using test::render_queue;
using test::steady_mark;

constexpr double RATE = 5512.5;

Resonator designed(double f, double bw) {
    Resonator r;
    r.design(f, bw, RATE);
    return r;
}

bool same_coefficients(const Resonator &a, const Resonator &b) {
    return a.b0 == b.b0 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(Demodulator, NewBuildsTheChainFromTheSettings) {
    const DemodSettings s;
    const Demodulator d(s);
    EXPECT_EQ(d.lp.taps, lowpass_taps(31, 2600.0 / RATE));
    EXPECT_EQ(d.lp.history, std::vector<double>(31, 0.0));
    EXPECT_EQ(d.bandpass.taps, bandpass_taps(56, 2075.0, 2345.0, RATE));
    EXPECT_TRUE(same_coefficients(d.mark_filter, designed(2125.0, 60.0)));
    EXPECT_TRUE(same_coefficients(d.space_filter, designed(2295.0, 60.0)));
    EXPECT_EQ(d.mark_env.buffer.size(), 79U);
    EXPECT_EQ(d.space_env.buffer.size(), 79U);
    EXPECT_DOUBLE_EQ(d.samples_per_bit, RATE / 45.45);
    EXPECT_EQ(d.settings, s);
    EXPECT_EQ(d.agc_level, 0.01);
    EXPECT_EQ(d.frame_state, FrameState::WaitMark);
    EXPECT_TRUE(d.uos);
    EXPECT_FALSE(d.skip_next);
}

TEST(Demodulator, ProcessesEveryOtherSampleStartingWithTheFirst) {
    Demodulator d{DemodSettings{}};
    GaussianNoise noise(7);
    std::u32string out;
    int steps = 0;
    for (int i = 0; i < 200; ++i) {
        const Resonator before = d.mark_filter;
        const double agc = d.agc_level;
        d.process(0.3 * noise.next(), out);
        const bool stepped = !(d.mark_filter == before) || d.agc_level != agc;
        EXPECT_EQ(stepped, i % 2 == 0) << "sample " << i;
        steps += stepped;
        EXPECT_EQ(d.lp.pos, static_cast<std::size_t>(i + 1) % 31); // every sample is written
    }
    EXPECT_EQ(steps, 100);
}

TEST(Demodulator, FalseStartReturnsToWaitStartWithoutAnError) {
    std::vector<double> x;
    Modulator m = steady_mark(x);
    m.queue.push_back({false, 0.3}); // a Space blip shorter than half a bit
    m.queue.push_back({true, 3.0});
    append(x, render_queue(m, 0));

    Demodulator d{DemodSettings{}};
    std::u32string out;
    bool entered_char = false;
    for (const double v : x) {
        d.process(0.5 * v, out);
        entered_char |= d.frame_state == FrameState::InChar;
    }
    EXPECT_TRUE(entered_char);
    EXPECT_EQ(d.frame_state, FrameState::WaitStart);
    EXPECT_EQ(d.frame_errors, 0U);
    EXPECT_EQ(d.char_count, 0U);
    EXPECT_TRUE(out.empty());
}

// 'E' (code 1) with its stop element on Space: a framing error unless errors are ignored.
TEST(Demodulator, SpaceStopBitIsAFrameErrorUnlessIgnored) {
    std::vector<double> x;
    Modulator m = steady_mark(x);
    m.queue.push_back({false, 1.0});
    for (const bool bit : {true, false, false, false, false})
        m.queue.push_back({bit, 1.0});
    m.queue.push_back({false, 1.5});
    append(x, render_queue(m, 3000));

    for (const bool ignore : {false, true}) {
        DemodSettings s;
        s.ignore_frame_error = ignore;
        Demodulator d(s);
        EXPECT_EQ(receive(d, x), ignore ? U"E" : U"") << ignore;
        EXPECT_EQ(d.frame_errors, ignore ? 0U : 1U);
        EXPECT_EQ(d.char_count, ignore ? 1U : 0U);
        EXPECT_EQ(d.frame_state, FrameState::WaitStart); // back on Mark after the error
    }
}

TEST(Demodulator, MarkStopOfAnyLengthFromHalfABitIsAccepted) {
    for (const double stop : {0.6, 1.0, 1.5, 2.0, 4.0}) {
        std::vector<double> x;
        Modulator m = steady_mark(x);
        m.stop_bits = stop;
        m.start();
        m.queue_text("RY5");
        append(x, render_queue(m, 3000));
        Demodulator d{DemodSettings{}};
        EXPECT_EQ(receive(d, x), U"RY5") << stop;
        EXPECT_EQ(d.frame_errors, 0U) << stop;
    }
}

// At bit lengths under two samples the middle of the stop bit can fall between samples; the
// receiver must still finish every character instead of timing it for ever.
TEST(Demodulator, AbsurdBitRatesNeverStickInACharacter) {
    Modulator m; // ordinary LTRS idle: start edges for the receiver to time from
    const auto x = render(m, 2 * 11025);
    for (const double baud : {3000.0, 1e6, 1e300, std::numeric_limits<double>::infinity()}) {
        DemodSettings s;
        s.baud = baud;
        s.squelch = 0;
        Demodulator d(s);
        std::u32string out;
        int run = 0, longest = 0, chars_ended = 0;
        for (const double v : x) {
            const bool was_in_char = d.frame_state == FrameState::InChar;
            d.process(0.5 * v, out);
            run = d.frame_state == FrameState::InChar ? run + 1 : 0;
            longest = std::max(longest, run);
            chars_ended += was_in_char && d.frame_state != FrameState::InChar;
        }
        EXPECT_GT(chars_ended, 0) << baud;
        EXPECT_LT(longest, 100) << baud;
    }
}

TEST(Demodulator, SquelchLevelScale) {
    const struct {
        double quality, squelch, level;
        bool open;
    } cases[] = {
        {0.0, 0.0, 0.0, true},
        {0.0, 600.0, 0.0, false},
        {0.12, 600.0, 0.0, false},
        {0.30, 600.0, 600.0, true},
        {0.2999, 600.0, 599.6667, false},
        {0.48, 1200.0, 1200.0, true},
        {0.4799, 1200.0, 1199.6667, false},
        {0.9, 1200.0, 1200.0, true},
    };
    for (const auto &c : cases) {
        DemodSettings s;
        s.squelch = c.squelch;
        Demodulator d(s);
        d.quality = c.quality;
        EXPECT_NEAR(d.squelch_level(), c.level, 1e-3) << c.quality;
        EXPECT_EQ(d.squelch_open(), c.open) << c.quality << " vs " << c.squelch;
    }
}

TEST(Demodulator, ClosedSquelchDecodesNothingNotEvenShifts) {
    std::vector<double> x;
    Modulator m = steady_mark(x);
    m.queue_code(CODE_FIGS);
    m.queue_code(23); // '1' in figures, 'Q' in letters
    append(x, render_queue(m, 3000));

    DemodSettings s;
    s.squelch = 1201; // above the top of the scale: never open
    Demodulator d(s);
    EXPECT_EQ(receive(d, x), U"");
    EXPECT_FALSE(d.figs);
    EXPECT_EQ(d.char_count, 0U);
    EXPECT_EQ(d.frame_errors, 0U);

    s.squelch = 0;
    d.apply(s);
    m.queue_code(23);
    EXPECT_EQ(receive(d, render_queue(m, 3000)), U"Q");
    EXPECT_EQ(d.char_count, 1U);
}

TEST(Demodulator, AtcTracksTheMarkLevelAndOffMeansZeroThreshold) {
    std::vector<double> x;
    steady_mark(x, 1.0);
    auto run = [&](double atc_time, bool atc) {
        DemodSettings s;
        s.atc_time = atc_time;
        s.atc = atc;
        Demodulator d(s);
        receive(d, x);
        return d;
    };
    const Demodulator on = run(4.0, true);
    // After many time constants of Mark the Mark tracker sits on the discriminator value; the
    // Space tracker moved only while the envelopes were still filling.
    const double d_mark = on.disc + on.threshold;
    EXPECT_GT(d_mark, 0.5);
    EXPECT_NEAR(on.mark_level, d_mark, 1e-3);
    EXPECT_NEAR(on.space_level, -0.5, 0.01);
    EXPECT_EQ(on.threshold, (on.mark_level + on.space_level) / 2.0);

    // The time constant is never below half a bit.
    EXPECT_EQ(run(0.1, true).mark_level, run(0.5, true).mark_level);
    EXPECT_NE(run(0.5, true).mark_level, on.mark_level);

    const Demodulator off = run(4.0, false);
    EXPECT_EQ(off.threshold, 0.0);
    EXPECT_EQ(off.mark_level, 0.5);
    EXPECT_EQ(off.space_level, -0.5);

    // Switching ATC off later zeroes the threshold but keeps the trackers.
    Demodulator d = on;
    DemodSettings s = d.settings;
    s.atc = false;
    d.apply(s);
    EXPECT_EQ(d.threshold, on.threshold); // apply itself leaves the threshold alone
    std::vector<double> more;
    steady_mark(more, 0.1);
    receive(d, more);
    EXPECT_EQ(d.threshold, 0.0);
    EXPECT_EQ(d.mark_level, on.mark_level);
}

TEST(Demodulator, ApplyClampsMarkAndShift) {
    const struct {
        double mark, shift;
        bool reverse;
        double used_mark, used_shift;
    } cases[] = {
        {3000.0, 170.0, false, 2650.0, 50.0},  {3000.0, 20.0, false, 2650.0, 20.0},
        {50.0, 170.0, false, 100.0, 170.0},    {2125.0, 5.0, false, 2125.0, 10.0},
        {2125.0, 900.0, false, 2125.0, 575.0}, {1275.0, 850.0, true, 1275.0, 850.0},
    };
    for (const auto &c : cases) {
        DemodSettings s;
        s.mark = c.mark;
        s.shift = c.shift;
        s.reverse = c.reverse;
        const Demodulator d(s);
        EXPECT_EQ(d.settings.mark, c.used_mark) << c.mark;
        EXPECT_EQ(d.settings.shift, c.used_shift) << c.mark << " " << c.shift;
        DemodSettings rest = d.settings;
        rest.mark = s.mark;
        rest.shift = s.shift;
        EXPECT_EQ(rest, s); // nothing else is altered in the copy
        const double low = c.used_mark, high = c.used_mark + c.used_shift;
        EXPECT_TRUE(same_coefficients(d.mark_filter, designed(c.reverse ? high : low, 60.0)));
        EXPECT_TRUE(same_coefficients(d.space_filter, designed(c.reverse ? low : high, 60.0)));
        // The band-pass covers both tones whatever the polarity.
        EXPECT_EQ(d.bandpass.taps, bandpass_taps(56, std::max(low - 50.0, 50.0),
                                                 std::min(high + 50.0, 2746.25), RATE));
    }
}

TEST(Demodulator, ApplyLimitsOtherParametersWhereUsed) {
    DemodSettings s;
    s.bpf_taps = 3;
    s.baud = 50.0;
    Demodulator d(s);
    EXPECT_EQ(d.bandpass.taps.size(), 8U);
    EXPECT_EQ(d.settings.bpf_taps, 3U);
    s.bpf_taps = std::size_t{1} << 40; // a mistyped file must not exhaust memory
    d.apply(s);
    EXPECT_EQ(d.bandpass.taps.size(), 4096U);
    EXPECT_EQ(d.settings.bpf_taps, std::size_t{1} << 40);
    s.bpf_taps = 3;
    EXPECT_DOUBLE_EQ(d.samples_per_bit, 110.25);

    s.baud = 0.5; // too slow: the bit length stays
    d.apply(s);
    EXPECT_DOUBLE_EQ(d.samples_per_bit, 110.25);
    EXPECT_EQ(d.settings.baud, 0.5);

    const struct {
        double smooth_fc;
        std::size_t n;
    } lengths[] = {{70.0, 79}, {0.0, 5513}, {-5.0, 5513}, {11025.0, 1}, {1e6, 1}};
    for (const auto &c : lengths) {
        s.smooth_fc = c.smooth_fc;
        d.apply(s);
        EXPECT_EQ(d.mark_env.buffer.size(), c.n) << c.smooth_fc;
        EXPECT_EQ(d.space_env.buffer.size(), c.n) << c.smooth_fc;
    }
}

TEST(Demodulator, ApplyClearsOnlyTheBandpassAndChangedEnvelopes) {
    std::vector<double> x;
    Modulator m = steady_mark(x);
    m.start();
    m.queue_text("CQ 73");
    append(x, render_queue(m, 100));
    DemodSettings s;
    s.bpf = true;
    Demodulator d(s);
    receive(d, x);
    ASSERT_NE(d.bandpass.history, std::vector<double>(56, 0.0));

    // Only the squelch changes: the band-pass history is cleared, everything else stays.
    const Demodulator before = d;
    s.squelch = 300;
    d.apply(s);
    EXPECT_EQ(d.bandpass.history, std::vector<double>(56, 0.0));
    EXPECT_EQ(d.bandpass.pos, 0U);
    Demodulator expected = before;
    expected.bandpass = d.bandpass;
    expected.settings.squelch = 300;
    EXPECT_EQ(d, expected);

    // A new envelope length replaces both averages; the running state still stays.
    s.smooth_fc = 50.0;
    d.apply(s);
    EXPECT_EQ(d.mark_env, MovingAverage(110));
    EXPECT_EQ(d.space_env, MovingAverage(110));
    expected.mark_env = d.mark_env;
    expected.space_env = d.space_env;
    expected.settings.smooth_fc = 50.0;
    EXPECT_EQ(d, expected);

    // Retuning keeps the resonator states and only redesigns their coefficients.
    s.mark = 2000.0;
    d.apply(s);
    EXPECT_EQ(d.mark_filter.y1, before.mark_filter.y1);
    EXPECT_EQ(d.space_filter.y2, before.space_filter.y2);
    EXPECT_TRUE(same_coefficients(d.mark_filter, designed(2000.0, 60.0)));
    EXPECT_EQ(d.frame_state, before.frame_state);
    EXPECT_EQ(d.figs, before.figs);
}

} // namespace
} // namespace telvik

namespace telvik {
namespace {

// A burst of NaN and infinite samples (a damaged float recording) is heard as silence: the
// receiver decodes the text that follows as if the burst had been quiet.
TEST(Demodulator, NonFiniteSamplesAreHeardAsSilence) {
    std::vector<double> x;
    Modulator m = test::steady_mark(x);
    const std::size_t burst_at = x.size() / 2;
    for (std::size_t i = 0; i < 200; ++i) {
        x[burst_at + i] = i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                     : std::numeric_limits<double>::infinity();
    }
    std::vector<double> clean = x;
    std::fill(clean.begin() + static_cast<std::ptrdiff_t>(burst_at),
              clean.begin() + static_cast<std::ptrdiff_t>(burst_at + 200), 0.0);
    m.start();
    m.queue_text("RYRY 73 DE Q9TEST");
    const auto signal = test::render_queue(m, 3000);
    test::append(x, signal);
    test::append(clean, signal);

    Demodulator damaged{DemodSettings{}}, reference{DemodSettings{}};
    EXPECT_EQ(test::receive(damaged, x), test::receive(reference, clean));
    EXPECT_EQ(test::receive(damaged, {}), U"");
    EXPECT_TRUE(std::isfinite(damaged.agc_level));
    EXPECT_TRUE(std::isfinite(damaged.quality));
}

} // namespace
} // namespace telvik
