// The one receive chain of the window and telvik-cli, with either demodulator.
#include "app/receive_pipeline.h"
#include "dsp/channel_simulator.h"
#include "dsp/modulator.h"
#include "receive/receiver.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvik {
namespace {

constexpr std::string_view TEXT = "CQ CQ DE Q9TEST Q9TEST K\nTHE QUICK BROWN FOX 0123456789\n";

// `text` keyed on `mark` between `lead_s` and `tail_s` seconds of steady Mark.
std::vector<float> signal(std::string_view text, double mark, double lead_s = 1.0,
                          double tail_s = 1.0) {
    const Keying k{.mark = mark};
    return simulate_channel(keyed_elements(text, k, lead_s, tail_s), k,
                            ChannelSettings{.snr_db = 20});
}

std::string decode(ReceivePipeline &rx, const std::vector<float> &x, std::size_t block) {
    std::string text;
    for (std::size_t at = 0; at < x.size(); at += block)
        rx.feed(std::span<const float>(x).subspan(at, std::min(block, x.size() - at)), text);
    rx.finish(text);
    return text;
}

TEST(Receiver, ConfigureSwitchesKindAndAppliesOnlyChanges) {
    DemodSettings d;
    d.bpf = true;
    Receiver rx(d);
    EXPECT_EQ(rx.kind(), ReceiverKind::Classic);
    std::u32string out;
    for (int i = 0; i < 100; ++i)
        rx.process(0.5f, out);
    const Fir filled = rx.classic().bandpass;
    // The same settings again: nothing is re-applied (which would clear the band-pass).
    rx.configure(d, ReceiverKind::Classic, CodeSet::Ita2, false);
    EXPECT_EQ(rx.classic().bandpass, filled);
    EXPECT_EQ(rx.classic().codeset, CodeSet::Ita2);
    EXPECT_FALSE(rx.classic().uos);
    d.squelch = 0.0;
    rx.configure(d, ReceiverKind::Classic, CodeSet::Ita2, false);
    EXPECT_EQ(rx.classic().settings.squelch, 0.0);
    EXPECT_NE(rx.classic().bandpass, filled);

    rx.configure(d, ReceiverKind::Robust, CodeSet::Us, true);
    EXPECT_EQ(rx.kind(), ReceiverKind::Robust);
    EXPECT_EQ(rx.settings, d);
    EXPECT_EQ(rx.char_count(), 0U);
}

// Both kinds read the same text through the pipeline, whatever the block sizes.
TEST(Receiver, EitherKindDecodesThroughThePipeline) {
    const auto x = signal(TEXT, 2125.0);
    DemodSettings d;
    d.afc = false;
    for (const ReceiverKind kind : {ReceiverKind::Classic, ReceiverKind::Robust})
        for (const std::size_t block : {std::size_t{1} << 16, std::size_t{333}}) {
            ReceivePipeline rx(d, CodeSet::Us, true, kind);
            EXPECT_EQ(decode(rx, x, block), TEXT) << static_cast<int>(kind) << " " << block;
            EXPECT_EQ(rx.receiver.kind(), kind);
        }
}

// The robust receiver finds tones 25 Hz off by itself; with AFC on, the Mark follows where it
// listens instead of moving the tones under it, and the copy is the same.
TEST(Receiver, AfcFollowsWhereTheRobustReceiverListens) {
    const auto x = signal(TEXT, 2150.0);
    for (const bool afc : {false, true}) {
        DemodSettings d;
        d.afc = afc;
        ReceivePipeline rx(d, CodeSet::Us, true, ReceiverKind::Robust);
        EXPECT_EQ(decode(rx, x, 4096), TEXT) << afc;
        EXPECT_NEAR(rx.settings.mark, afc ? 2150.0 : 2125.0, 2.0) << afc;
    }
}

// The search of telvik-cli: a signal far from the default tones is found in the first two
// seconds and decoded from the beginning; without it nothing comes through. A recording
// shorter than the search's two seconds is searched when it ends.
TEST(Receiver, SearchFindsTheSignalBeforeDecoding) {
    DemodSettings d;
    d.afc = false;
    const auto x = signal(TEXT, 1500.0);
    ReceivePipeline searching(d, CodeSet::Us, true, ReceiverKind::Robust, true);
    EXPECT_EQ(decode(searching, x, 4096), TEXT);
    EXPECT_NEAR(searching.settings.mark, 1500.0, 12.0);
    EXPECT_EQ(searching.settings.shift, 170.0);
    EXPECT_TRUE(searching.search_status.starts_with("Segnale trovato: Mark 1"))
        << searching.search_status;

    ReceivePipeline fixed(d);
    EXPECT_EQ(decode(fixed, x, 4096).find("QUICK"), std::string::npos);

    const auto short_signal = signal("RY 73", 1500.0, 0.3, 0.1);
    ASSERT_LT(short_signal.size(), ReceivePipeline::SEARCH_AFTER_SAMPLES);
    ReceivePipeline brief(d, CodeSet::Us, true, ReceiverKind::Classic, true);
    EXPECT_EQ(decode(brief, short_signal, 4096), "RY 73");

    ReceivePipeline nothing(d, CodeSet::Us, true, ReceiverKind::Classic, true);
    EXPECT_EQ(decode(nothing, std::vector<float>(30000, 0.0f), 4096), "");
    EXPECT_EQ(nothing.search_status, NO_SIGNAL_TEXT);
    EXPECT_EQ(nothing.settings.mark, 2125.0);
}

} // namespace
} // namespace telvik
