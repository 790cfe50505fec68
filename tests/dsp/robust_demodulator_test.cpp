// The robust receiver: exact copy of clean signals, copy where the classic receiver fails,
// and sane behaviour on hostile input.
#include "dsp/channel_simulator.h"
#include "dsp/demodulator.h"
#include "dsp/gaussian_noise.h"
#include "dsp/modulator.h"
#include "dsp/robust_demodulator.h"
#include "text/utf8.h"

#include "dsp/test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace telvik {
namespace {

const std::string TEXT = "ryry cq de i2xyz k\nUR 599 $5 (TU) 1/2. 73?\n";
const std::u32string HEARD = U"RYRY CQ DE I2XYZ K\r\nUR 599 $5 (TU) 1/2. 73?\r\n";

struct CleanCase {
    const char *name;
    double mark = 2125.0, shift = 170.0, baud = 45.45, stop_bits = 1.5;
    bool tx_reverse = false, rx_reverse = false;
    CodeSet codeset = CodeSet::Us;
    bool diddle = false;
    std::string text = TEXT;
    std::u32string expected = HEARD;
    bool must_differ = false; // the receiver is set wrong: the text must not come through
};

class RobustClean : public testing::TestWithParam<CleanCase> {};

// Default settings (squelch 600 included): everything sent arrives, nothing else.
TEST_P(RobustClean, CopiesExactly) {
    const CleanCase &c = GetParam();
    std::vector<double> x;
    Modulator m;
    m.mark = c.mark;
    m.shift = c.shift;
    m.baud = c.baud;
    m.stop_bits = c.stop_bits;
    m.reverse = c.tx_reverse;
    m.encoder.codeset = c.codeset;
    m.diddle = false;
    test::append(x, test::render(m, 5512));
    m.diddle = c.diddle;
    m.start();
    m.queue_text(c.text);
    test::append(x, test::render_queue(m, 8000));

    DemodSettings s;
    s.mark = c.mark;
    s.shift = c.shift;
    s.baud = c.baud;
    s.reverse = c.rx_reverse;
    RobustDemodulator d(s);
    d.codeset = c.codeset;
    const std::u32string heard = test::receive(d, x);
    if (c.must_differ) {
        EXPECT_EQ(heard.find(c.expected), std::u32string::npos) << utf8_encode(heard);
        return;
    }
    EXPECT_EQ(utf8_encode(heard), utf8_encode(c.expected));
    EXPECT_EQ(d.frame_errors, 0U);
    EXPECT_EQ(d.char_count, c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RobustClean,
    testing::Values(CleanCase{.name = "Default"}, CleanCase{.name = "Baud50", .baud = 50},
                    CleanCase{.name = "Baud75", .baud = 75},
                    CleanCase{.name = "Baud100", .baud = 100},
                    CleanCase{.name = "Shift850", .mark = 1275, .shift = 850},
                    CleanCase{.name = "Mark500Shift425", .mark = 500, .shift = 425},
                    CleanCase{.name = "Mark2400", .mark = 2400},
                    CleanCase{.name = "OneStopBit", .stop_bits = 1.0},
                    CleanCase{.name = "TwoStopBits", .stop_bits = 2.0},
                    CleanCase{.name = "ReverseBothSides", .tx_reverse = true, .rx_reverse = true},
                    CleanCase{
                        .name = "ReverseOnlyAtReceiver", .rx_reverse = true, .must_differ = true},
                    CleanCase{.name = "Ita2",
                              .codeset = CodeSet::Ita2,
                              .text = "QRA 5+5=10 'OK'\n",
                              .expected = U"QRA 5+5=10 'OK'\r\n"},
                    CleanCase{.name = "DiddleIdleIsSilent", .diddle = true}),
    [](const testing::TestParamInfo<CleanCase> &p) { return p.param.name; });

struct Copy {
    double classic, robust;
};

// Both receivers on the same simulated channel, telvik-cli's settings (no AFC, squelch 600).
Copy copy_on(const ChannelSettings &channel, std::size_t chars) {
    const Keying k;
    const std::string text = test_text(chars, channel.seed);
    const auto x = simulate_channel(keyed_elements(text, k), k, channel);
    DemodSettings s;
    s.afc = false;
    Demodulator classic(s);
    RobustDemodulator robust(s);
    std::u32string a, b;
    for (const float v : x) {
        classic.process(v, a);
        robust.process(v, b);
    }
    const std::u32string sent = utf8_decode(text);
    return {char_error_rate(sent, a), char_error_rate(sent, b)};
}

// What the robust receiver is for, on short signals: two-path fading and tones 20 dB apart
// (either way), which the classic receiver garbles; flat fading and tones off tune.
TEST(RobustDemodulator, CopiesFadedAndUnequalSignalsTheClassicOneGarbles) {
    struct Case {
        const char *name;
        ChannelSettings channel;
        double classic_at_least, robust_at_most;
    };
    ChannelSettings moderate = MODERATE_FADING;
    moderate.snr_db = 20.0;
    moderate.seed = 4;
    for (const Case &c : {
             Case{"moderate fading, +20 dB", moderate, 0.04, 0.02},
             Case{"Space 20 dB down, +10 dB",
                  {.snr_db = 10, .space_gain_db = -20, .seed = 5},
                  0.5,
                  0.01},
             Case{"Mark 20 dB down, +10 dB",
                  {.snr_db = 10, .space_gain_db = 20, .seed = 5},
                  0.5,
                  0.01},
             // The whole signal fading together, and tones 30 Hz off with no AFC: the robust
             // receiver finds them itself.
             Case{"flat fading 1 Hz, +20 dB",
                  {.snr_db = 20, .doppler_spread_hz = 1.0, .seed = 6},
                  0.0,
                  0.02},
             Case{"30 Hz off tune, +10 dB", {.snr_db = 10, .offset_hz = 30, .seed = 7}, 0.0, 0.01},
             Case{"30 Hz under the tones, -5 dB",
                  {.snr_db = -5, .offset_hz = -30, .seed = 8},
                  0.2,
                  0.02},
         }) {
        const Copy got = copy_on(c.channel, 600);
        EXPECT_GE(got.classic, c.classic_at_least) << c.name;
        EXPECT_LE(got.robust, c.robust_at_most) << c.name;
    }
}

// Tuning errors the receiver meets every day: a signal a few hertz off its filters, held
// there or moved about it in whole hertz as AFC does on a noisy spectrum (retunes within
// characters, every two bits or so). The bits of a character are read over its runs of one
// tone only while the phase runs on, so neither may cost a character.
TEST(RobustDemodulator, CopiesSignalsOffTuneAndThroughRetunes) {
    struct Case {
        const char *name;
        double offset_hz;
        bool hunting; // the receiver's Mark moves about the signal
    };
    for (const Case &c : {Case{"2 Hz off", 2.0, false}, Case{"8 Hz off", 8.0, false},
                          Case{"followed by a hunting AFC", 20.0, true}}) {
        const Keying k;
        const std::string text = test_text(300, 11);
        const auto x = simulate_channel(keyed_elements(text, k), k,
                                        {.snr_db = 6.0, .offset_hz = c.offset_hz, .seed = 11});
        DemodSettings s;
        RobustDemodulator robust(s);
        std::u32string out;
        std::minstd_rand hunt(3);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (c.hunting && i % 512 == 0) {
                s.mark = 2125.0 + std::round(c.offset_hz) + static_cast<double>(hunt() % 7) - 3.0;
                robust.apply(s);
            }
            robust.process(x[i], out);
        }
        robust.finish(out);
        EXPECT_EQ(copy_errors(utf8_decode(text), out), 0U) << c.name;
    }
}

// One over of `text` after `silence_s` of noise alone (and the channel's neighbour, if it has
// one), as the robust receiver copies it (normalised).
std::u32string copy_over(const std::string &text, const ChannelSettings &channel,
                         double silence_s = 2.0) {
    const Keying k;
    const auto x = simulate_overs({keyed_elements(text, k, 0.5, 0.3)}, k, channel, silence_s);
    RobustDemodulator robust(DemodSettings{});
    std::u32string out;
    for (const float v : x)
        robust.process(v, out);
    robust.finish(out);
    return normalise_copy(out);
}

// A weak transmission after silence, as an operator meets a caller: the receiver hears its
// start while the squelch decides, so the first words are there, and the noise before and
// after it prints nothing.
TEST(RobustDemodulator, CopiesAWeakOverAfterSilenceFromItsStart) {
    for (const std::uint64_t seed : {21u, 22u, 23u}) {
        const std::string text = test_text(30, seed);
        const std::u32string sent = normalise_copy(utf8_decode(text));
        const std::u32string got = copy_over(text, {.snr_db = -7.0, .seed = seed});
        const std::u32string first_word = sent.substr(0, sent.find_first_of(U" ,"));
        EXPECT_EQ(got.find(first_word), 0U) << seed << ": " << utf8_encode(got);
        EXPECT_LE(copy_errors(sent, got), 2U) << seed << ": " << utf8_encode(got);
    }
}

// A strong station that appears after seconds of noise alone (a skimmer's channel, a caller
// after a pause): the noise characters that ran on into it are not delivered with it, on tune
// and 1 Hz off (one stray character at the onset may stay: there noise and signal meet).
TEST(RobustDemodulator, AStationAfterNoiseBringsNoNoiseWithIt) {
    for (const double offset : {0.0, 1.0})
        for (const std::uint64_t seed : {103u, 105u}) {
            const std::string text = test_text(60, seed);
            const std::u32string sent = normalise_copy(utf8_decode(text));
            const std::u32string got =
                copy_over(text, {.snr_db = 10.0, .offset_hz = offset, .seed = seed});
            EXPECT_LE(got.find(sent.substr(0, 8)), 1U) << seed << ": " << utf8_encode(got);
        }
}

// Tuned by hand to a weak caller whose Mark lies 140 Hz above the Space of a station 18 dB
// stronger, heard alone for 10 s first: the strong station's tones leak into filters that are
// not on them, yet the receiver neither moves its tones there nor prints what leaks in, before
// the caller, during it or after.
TEST(RobustDemodulator, AWeakCallerBesideAStrongStationIsCopiedAndNothingElse) {
    for (const std::uint64_t seed : {31u, 32u, 33u}) {
        const std::string text = test_text(60, seed);
        const std::u32string sent = normalise_copy(utf8_decode(text));
        const std::u32string got = copy_over(
            text, {.snr_db = 2.0, .seed = seed, .neighbour_hz = -310.0, .neighbour_db = 18.0},
            10.0);
        // A stray character or two where the caller begins, as anywhere noise and signal meet.
        EXPECT_LE(copy_errors(sent, got), 4U) << seed << ": " << utf8_encode(got);
    }
}

// Everything decoded while the squelch was closed on a signal is delivered once it opens, not
// only the last few characters: here it stays shut for the first 20 characters.
TEST(RobustDemodulator, SquelchHandsOverAllItHeld) {
    const Keying k;
    const std::string text = "CQ CQ DE I2XYZ I2XYZ PSE K TNX FER CALL 599";
    const auto x = simulate_channel(keyed_elements(text, k), k, {.snr_db = 10.0, .seed = 3});
    DemodSettings s;
    s.squelch = 1300.0; // above the scale: never open
    RobustDemodulator robust(s);
    std::u32string out;
    const std::size_t reopen = static_cast<std::size_t>((1.0 + 20 * 7.5 / k.baud) * 11025.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i == reopen) {
            EXPECT_EQ(out, U"");
            s.squelch = 600.0;
            robust.apply(s);
        }
        robust.process(x[i], out);
    }
    robust.finish(out);
    EXPECT_EQ(utf8_encode(normalise_copy(out)), text);
}

// Input no receiver should meet, each followed by a clean signal: nothing may crash, hang or
// stay broken, and the signal after it is copied.
TEST(RobustDemodulator, SurvivesHostileInputAndRecovers) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double (*sample)(std::size_t i, double nan, double inf);
    };
    const Case cases[] = {
        {"silence", [](std::size_t, double, double) { return 0.0; }},
        {"full-scale square wave",
         [](std::size_t i, double, double) { return (i / 7) % 2 == 0 ? 1.0 : -1.0; }},
        {"NaN", [](std::size_t, double n, double) { return n; }},
        {"infinities", [](std::size_t i, double, double f) { return i % 2 == 0 ? f : -f; }},
        {"huge values", [](std::size_t i, double, double) { return i % 3 == 0 ? 1e300 : -1e300; }},
        {"denormals", [](std::size_t, double, double) { return 1e-310; }},
    };
    for (const Case &c : cases) {
        RobustDemodulator d(DemodSettings{});
        std::u32string out;
        for (std::size_t i = 0; i < 5 * 11025; ++i)
            d.process(c.sample(i, nan, inf), out);
        EXPECT_TRUE(std::isfinite(d.squelch_level())) << c.name;
        EXPECT_TRUE(std::isfinite(d.disc)) << c.name;
        std::vector<double> x;
        Modulator m = test::steady_mark(x, 2.0);
        m.start();
        m.queue_text(TEXT);
        test::append(x, test::render_queue(m, 8000));
        out.clear();
        for (const double v : x)
            d.process(0.5 * v, out);
        EXPECT_NE(utf8_encode(out).find("CQ DE I2XYZ K"), std::string::npos)
            << c.name << ": " << utf8_encode(out);
    }
}

// Settings no operator would enter: the receiver clamps or keeps what it had and goes on.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

TEST(RobustDemodulator, AbsurdSettingsNeitherCrashNorStall) {
    for (const auto change :
         {+[](DemodSettings &s) { s.baud = 0.0; }, +[](DemodSettings &s) { s.baud = NOT_A_NUMBER; },
          +[](DemodSettings &s) { s.baud = 1e9; }, +[](DemodSettings &s) { s.mark = NOT_A_NUMBER; },
          +[](DemodSettings &s) { s.shift = -1e9; },
          +[](DemodSettings &s) { s.squelch = NOT_A_NUMBER; }}) {
        DemodSettings s;
        change(s);
        RobustDemodulator d(s);
        d.apply(s);
        GaussianNoise noise(3);
        std::u32string out;
        for (int i = 0; i < 3 * 11025; ++i)
            d.process(0.3 * noise.next(), out);
        EXPECT_TRUE(std::isfinite(d.squelch_level()));
    }
}

// Noise alone with the default squelch: the robust receiver prints no more than the classic
// one (the benchmark runs this over ten minutes).
TEST(RobustDemodulator, NoiseAlonePrintsNoMoreThanTheClassicReceiver) {
    Demodulator classic(DemodSettings{});
    RobustDemodulator robust(DemodSettings{});
    GaussianNoise noise(99);
    std::u32string a, b;
    for (int i = 0; i < 60 * 11025; ++i) {
        const double x = 0.2 * noise.next();
        classic.process(x, a);
        robust.process(x, b);
    }
    EXPECT_LE(b.size(), a.size()) << utf8_encode(b);
}

} // namespace
} // namespace telvik
