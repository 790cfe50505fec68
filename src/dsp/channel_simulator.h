#pragma once

#include "dsp/code_set.h"
#include "dsp/modulator.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// A simulated HF channel for measuring receivers: keyed two-tone signal, static tone imbalance,
// frequency offset and linear drift, two-path Watterson fading (flat fading with no delay), a
// steady carrier, a second RTTY signal beside the wanted one, clicks (impulse noise) and white
// Gaussian noise; also short overs after silence, several in one file. Every random draw comes
// from the seed, so a figure can be made again exactly.
namespace telvik {

// How the transmitter keys.
struct Keying {
    double mark = 2125.0, shift = 170.0, baud = RTTY_BAUD, stop_bits = 1.5;
    bool reverse = false;
    CodeSet codeset = CodeSet::Us;
};

struct ChannelSettings {
    // Mean signal power over the noise power in 2500 Hz; the noise is white over 0..5512.5 Hz,
    // so Eb/N0 = snr_db + 17.4 dB at 45.45 baud. Infinity: no noise.
    double snr_db = std::numeric_limits<double>::infinity();
    double space_gain_db = 0.0;     // Space level relative to Mark
    double offset_hz = 0.0;         // both tones moved by this much at the start
    double drift_hz_per_s = 0.0;    // and then by this much more every second
    double doppler_spread_hz = 0.0; // two-path fading when above 0: twice the Doppler std
    double path_delay_ms = 0.0;     // the second path's delay; 0: flat (single-path) fading
    std::uint64_t seed = 1;
    // A steady carrier at this audio frequency (0: none), its power over the signal's mean power.
    double carrier_hz = 0.0, carrier_db = 0.0;
    // A second RTTY signal (its own text, same keying) with its Mark this far from the wanted
    // Mark (0: none), its power over the wanted signal's. It does not fade.
    double neighbour_hz = 0.0, neighbour_db = 0.0;
    // Clicks: this many a second on average (Poisson), each a decaying burst of about 1 ms whose
    // peak is `click_db` over the signal's RMS amplitude.
    double clicks_per_s = 0.0, click_db = 20.0;
};

inline constexpr ChannelSettings MODERATE_FADING{.doppler_spread_hz = 0.5, .path_delay_ms = 1.0};
inline constexpr ChannelSettings POOR_FADING{.doppler_spread_hz = 1.0, .path_delay_ms = 2.0};
inline constexpr ChannelSettings FLAT_FADING{.doppler_spread_hz = 1.0, .path_delay_ms = 0.0};

// The keyed elements of `text` as the transmitter sends it: `lead_s` seconds of steady Mark,
// two LTRS, the text, and `tail_s` seconds of steady Mark.
std::vector<ModElement> keyed_elements(std::string_view text, const Keying &keying,
                                       double lead_s = 1.0, double tail_s = 1.0);

// The received audio at 11025 Hz: the elements keyed phase-continuously, passed through the
// channel, scaled so that the mean power of signal plus noise is `rms` squared.
std::vector<float> simulate_channel(const std::vector<ModElement> &elements, const Keying &keying,
                                    const ChannelSettings &channel, double rms = 0.1);

// Several transmissions in one file: `silence_s` of noise alone before each, and after the last.
// The SNR refers to the signal's power while it is on; the fading runs on through the silences.
std::vector<float> simulate_overs(const std::vector<std::vector<ModElement>> &overs,
                                  const Keying &keying, const ChannelSettings &channel,
                                  double silence_s, double rms = 0.1);

// Seeded text of about `chars` characters: QSO-like words, callsigns, numbers and line ends.
std::string test_text(std::size_t chars, std::uint64_t seed);

// Upper-cased, every run of spaces, CR and LF folded into one space, ends trimmed.
std::u32string normalise_copy(std::u32string_view text);

// Edit distance (insertions, deletions, substitutions) between the normalised texts.
std::size_t copy_errors(std::u32string_view sent, std::u32string_view received);

// Character error rate: `copy_errors` over the length of the normalised sent text.
double char_error_rate(std::u32string_view sent, std::u32string_view received);

} // namespace telvik
