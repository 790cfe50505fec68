// Modulator -> (scaled, optional seeded Gaussian noise) -> Demodulator.
#include "dsp/demodulator.h"
#include "dsp/modulator.h"
#include "text/utf8.h"

#include "dsp/test_signal.h"

#include <gtest/gtest.h>

#include <string>

namespace telvik {
namespace {

// Settings for one end of the link; sender and receiver each have their own, so a row can mismatch
// them on purpose. Space lies at mark + shift, 2295 Hz by default, unless reverse swaps the two
// tones.
struct Side {
    double mark = 2125.0, shift = 170.0, baud = 45.45;
    bool reverse = false;
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
};

// One table row. The rows use designated initialisers, which must follow the order of declaration,
// so moving a field here can stop the table from compiling.
struct LoopCase {
    const char *name;
    std::string text;
    std::u32string expected; // what the receiver must deliver, exactly
    Side tx{}, rx{};
    double sigma = 0.0; // noise beside a signal of amplitude 0.5
    bool bpf = false;
    bool majority = true;
    double stop_bits = 1.5;
    bool diddle = false;      // idle fill after the text
    bool must_differ = false; // the receiver is set wrong: the text must not come through
};

// The sent and heard forms differ: letters come back in upper case, and the sender turns each line
// feed into carriage return plus line feed. The 43 characters queued here therefore arrive as 45.
const std::string US_TEXT = "ryry cq de i2xyz k\nUR 599 $5 (TU) 1/2. 73?\n";
const std::u32string US_HEARD = U"RYRY CQ DE I2XYZ K\r\nUR 599 $5 (TU) 1/2. 73?\r\n";

class Loopback : public testing::TestWithParam<LoopCase> {};

TEST_P(Loopback, ReceiverDeliversTheSentText) {
    const LoopCase &c = GetParam();
    std::vector<double> x;
    Modulator m;
    m.mark = c.tx.mark;
    m.shift = c.tx.shift;
    m.baud = c.tx.baud;
    m.reverse = c.tx.reverse;
    m.stop_bits = c.stop_bits;
    m.encoder.codeset = c.tx.codeset;
    m.encoder.uos = c.tx.uos;
    // Lead in on steady Mark so AGC, threshold and squelch settle before the first character.
    m.diddle = false;
    test::append(x, test::render(m, 5512));
    // Set only after the lead-in: with diddle on, an idle modulator sends LTRS characters instead
    // of steady Mark.
    m.diddle = c.diddle;
    // Must come before the text: it queues two LTRS and puts the encoder back in letters, so both
    // ends begin in the same case.
    m.start();
    m.queue_text(c.text);
    test::append(x, test::render_queue(m, 4000));

    DemodSettings s;
    s.mark = c.rx.mark;
    s.shift = c.rx.shift;
    s.baud = c.rx.baud;
    s.reverse = c.rx.reverse;
    s.bpf = c.bpf;
    s.majority = c.majority;
    Demodulator d(s);
    d.codeset = c.rx.codeset;
    d.uos = c.rx.uos;
    const std::u32string heard = test::receive(d, x, c.sigma);
    // A mismatched receiver may still print something, even parts of the text, so only the
    // complete expected string is ruled out. The return skips the counts below, which hold for
    // matching ends.
    if (c.must_differ) {
        EXPECT_EQ(heard.find(c.expected), std::u32string::npos) << utf8_encode(heard);
        return;
    }
    EXPECT_EQ(utf8_encode(heard), utf8_encode(c.expected));
    EXPECT_EQ(d.frame_errors, 0U);
    // Shift codes and idle LTRS must not be counted, while carriage return and line feed count
    // separately: US_TEXT has to give 45.
    EXPECT_EQ(d.char_count, c.expected.size());
}

Side with_tones(double mark, double shift) {
    return Side{.mark = mark, .shift = shift};
}
Side with_baud(double baud) {
    return Side{.baud = baud};
}
// Puts Mark on mark + shift and Space on mark. Used at one end only, it inverts every bit, start
// and stop included.
Side reversed() {
    return Side{.reverse = true};
}
// The code sets share their letters but differ in some figures, so text sent with this and read as
// US keeps its letters while 5+5=10 turns into 5"5;10.
Side ita2() {
    return Side{.codeset = CodeSet::Ita2};
}
// Keeps the receiver in figures after a space. The sender, with uos on, counts the space as a
// return to letters and sends A without LTRS, so "1 A" is read as "1 -".
Side uos_off() {
    return Side{.uos = false};
}

// Each name becomes part of the test's name, so it must be unique and made of letters and digits.
// In HeavierNoise the sigma of 0.7 exceeds the signal amplitude of 0.5, and the copy must still be
// exact.
INSTANTIATE_TEST_SUITE_P(
    Rows, Loopback,
    testing::Values(
        LoopCase{.name = "Default", .text = US_TEXT, .expected = US_HEARD},
        LoopCase{.name = "ReverseBothSides",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = reversed(),
                 .rx = reversed()},
        LoopCase{.name = "ReverseOnlyAtReceiver",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .rx = reversed(),
                 .must_differ = true},
        LoopCase{.name = "Ita2Figures",
                 .text = "QRA 5+5=10 'OK'\n",
                 .expected = U"QRA 5+5=10 'OK'\r\n",
                 .tx = ita2(),
                 .rx = ita2()},
        LoopCase{.name = "Ita2SentUsRead",
                 .text = "QRA 5+5=10 'OK'\n",
                 .expected = U"QRA 5\"5;10 \aOK\a\r\n",
                 .tx = ita2()},
        LoopCase{.name = "Baud50",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_baud(50),
                 .rx = with_baud(50)},
        LoopCase{.name = "Baud75",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_baud(75),
                 .rx = with_baud(75)},
        LoopCase{.name = "Shift850",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_tones(1275, 850),
                 .rx = with_tones(1275, 850)},
        LoopCase{.name = "Mark1000",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_tones(1000, 170),
                 .rx = with_tones(1000, 170)},
        LoopCase{.name = "Mark500Shift425",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_tones(500, 425),
                 .rx = with_tones(500, 425)},
        LoopCase{.name = "Mark2400",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_tones(2400, 170),
                 .rx = with_tones(2400, 170)},
        LoopCase{.name = "Bandpass", .text = US_TEXT, .expected = US_HEARD, .bpf = true},
        LoopCase{.name = "MajorityOff", .text = US_TEXT, .expected = US_HEARD, .majority = false},
        LoopCase{.name = "OneStopBit", .text = US_TEXT, .expected = US_HEARD, .stop_bits = 1.0},
        LoopCase{.name = "TwoStopBits", .text = US_TEXT, .expected = US_HEARD, .stop_bits = 2.0},
        LoopCase{
            .name = "DiddleIdleIsSilent", .text = US_TEXT, .expected = US_HEARD, .diddle = true},
        LoopCase{.name = "SpaceInFiguresUnshifts", .text = "1 A", .expected = U"1 A"},
        LoopCase{.name = "SpaceInFiguresKeptWithoutUos",
                 .text = "1 A",
                 .expected = U"1 -",
                 .rx = uos_off()},
        LoopCase{.name = "ModerateNoise", .text = US_TEXT, .expected = US_HEARD, .sigma = 0.3},
        LoopCase{.name = "HeavierNoise", .text = US_TEXT, .expected = US_HEARD, .sigma = 0.7},
        LoopCase{.name = "ModerateNoiseBandpass",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .sigma = 0.3,
                 .bpf = true},
        LoopCase{.name = "ModerateNoise850",
                 .text = US_TEXT,
                 .expected = US_HEARD,
                 .tx = with_tones(1275, 850),
                 .rx = with_tones(1275, 850),
                 .sigma = 0.3}),
    [](const testing::TestParamInfo<LoopCase> &p) { return p.param.name; });

} // namespace
} // namespace telvik
