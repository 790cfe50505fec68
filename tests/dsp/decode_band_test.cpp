// Decode quality, in one table: on each row's fixed seeded signal the receiver's character
// error rate must stay within a band around what it makes today. The bands leave room for what
// another seed would give, but a receiver 1 to 2 dB deafer (or one that suddenly hears far
// better, which means the test no longer measures what it should) falls out. Most rows are
// white noise; the others hold the robust receiver to what it does on weak overs after
// silence, flat fading and tones off tune. The full figures are the benchmark's
// (bench/app/receiver_cer.cpp).
#include "dsp/channel_simulator.h"
#include "dsp/demodulator.h"
#include "dsp/robust_demodulator.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace telvik {
namespace {

struct Band {
    const char *receiver;
    ChannelSettings channel; // its seed is the row's own (see `measure`)
    double seconds;          // of text, more where errors are rare
    double cer;              // what the receiver makes here today
    double factor;           // the band: cer / factor .. cer x factor
    int overs = 0;           // 0: one text; else this many overs of 4 s after 3 s of silence
    const char *name = "white noise";
};

template <class Receiver> double measure(const Band &b) {
    const Keying k;
    ChannelSettings ch = b.channel;
    ch.seed = 7000 + static_cast<std::uint64_t>(-10 * ch.snr_db) +
              static_cast<std::uint64_t>(b.overs * 100 + ch.doppler_spread_hz * 1000 +
                                         ch.offset_hz * 10000);
    std::string text;
    std::vector<float> x;
    if (b.overs == 0) {
        text = test_text(static_cast<std::size_t>(b.seconds * k.baud / 7.5), ch.seed);
        x = simulate_channel(keyed_elements(text, k), k, ch);
    } else {
        std::vector<std::vector<ModElement>> overs;
        for (int i = 0; i < b.overs; ++i) {
            const std::string t = test_text(24, ch.seed + static_cast<std::uint64_t>(i));
            overs.push_back(keyed_elements(t, k, 0.5, 0.3));
            text += t + "\n";
        }
        x = simulate_overs(overs, k, ch, 3.0);
    }
    DemodSettings s; // telvik-cli's settings: squelch 600, no AFC
    s.afc = false;
    Receiver rx(s);
    std::u32string out;
    for (const float v : x)
        rx.process(v, out);
    if constexpr (requires { rx.finish(out); })
        rx.finish(out);
    return char_error_rate(utf8_decode(text), out);
}

TEST(DecodeBand, ErrorRatesStayInTheirBands) {
    const Band bands[] = {
        {"classic", {.snr_db = -3.8}, 300, 0.0033, 2.5},
        {"classic", {.snr_db = -5.4}, 120, 0.022, 2.5},
        {"classic", {.snr_db = -6.1}, 60, 0.063, 2.2},
        {"classic", {.snr_db = -6.8}, 40, 0.11, 2.0},
        {"classic", {.snr_db = -7.5}, 30, 0.24, 1.8},
        {"robust", {.snr_db = -7.0}, 300, 0.0027, 2.5},
        {"robust", {.snr_db = -8.0}, 120, 0.0096, 2.5},
        {"robust", {.snr_db = -9.0}, 60, 0.052, 2.2},
        {"robust", {.snr_db = -10.0}, 40, 0.136, 2.0},
        {"robust", {.snr_db = -11.0}, 30, 0.25, 1.8},
        {"robust", {.snr_db = -7.0}, 0, 0.041, 2.0, 12, "overs after silence"},
        {"classic", {.snr_db = -7.0}, 0, 0.145, 2.0, 12, "overs after silence"},
        {"robust", {.snr_db = 10.0, .doppler_spread_hz = 1.0}, 120, 0.0082, 2.2, 0, "flat fading"},
        {"classic", {.snr_db = 10.0, .doppler_spread_hz = 1.0}, 120, 0.034, 2.0, 0, "flat fading"},
        {"robust", {.snr_db = -8.0, .offset_hz = 30.0}, 120, 0.02, 2.5, 0, "30 Hz off tune"},
        {"classic", {.snr_db = -5.0, .offset_hz = 30.0}, 120, 0.40, 1.8, 0, "30 Hz off tune"},
    };
    for (const Band &b : bands) {
        const std::string name(b.receiver);
        const double cer =
            name == "robust" ? measure<RobustDemodulator>(b) : measure<Demodulator>(b);
        EXPECT_LE(cer, b.cer * b.factor)
            << b.receiver << ", " << b.name << ", " << b.channel.snr_db << " dB";
        EXPECT_GE(cer, b.cer / b.factor)
            << b.receiver << ", " << b.name << ", " << b.channel.snr_db << " dB";
    }
}

} // namespace
} // namespace telvik
