// Decode quality in white noise, in one table: at each level the receiver's character error
// rate on a fixed seeded signal must stay within a band around what it makes today. The bands
// leave room for what another seed would give, but a receiver 1 to 2 dB deafer (or one that
// suddenly hears far better, which means the test no longer measures what it should) falls
// out. The curve in full is the benchmark's (bench/app/receiver_cer.cpp).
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
    double snr_db;  // in 2500 Hz
    double seconds; // of text, more where errors are rare
    double cer;     // what the receiver makes here today
    double factor;  // the band: cer / factor .. cer x factor
};

template <class Receiver> double measure(const Band &b) {
    const Keying k;
    const std::uint64_t seed = 7000 + static_cast<std::uint64_t>(-10 * b.snr_db);
    const std::string text = test_text(static_cast<std::size_t>(b.seconds * k.baud / 7.5), seed);
    const auto x = simulate_channel(keyed_elements(text, k), k,
                                    ChannelSettings{.snr_db = b.snr_db, .seed = seed});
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
        {"classic", -3.8, 300, 0.0033, 2.5}, {"classic", -5.4, 120, 0.022, 2.5},
        {"classic", -6.1, 60, 0.063, 2.2},   {"classic", -6.8, 40, 0.11, 2.0},
        {"classic", -7.5, 30, 0.24, 1.8},    {"robust", -6.0, 300, 0.0050, 2.5},
        {"robust", -7.0, 120, 0.0096, 2.5},  {"robust", -7.8, 60, 0.086, 2.2},
        {"robust", -8.6, 40, 0.108, 2.0},    {"robust", -9.0, 30, 0.28, 1.8},
    };
    for (const Band &b : bands) {
        const std::string name(b.receiver);
        const double cer =
            name == "robust" ? measure<RobustDemodulator>(b) : measure<Demodulator>(b);
        EXPECT_LE(cer, b.cer * b.factor) << b.receiver << " at " << b.snr_db << " dB";
        EXPECT_GE(cer, b.cer / b.factor) << b.receiver << " at " << b.snr_db << " dB";
    }
}

} // namespace
} // namespace telvik
