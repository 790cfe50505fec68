#pragma once

#include "dsp/sample_rate.h"

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

// One skimmer channel's slice of the band at half the rate: the input mixed so the station's
// pair is centred on OUTPUT_CENTRE_HZ, with nothing but the pair and its keying sidebands (a
// neighbour's tone PASS_MARGIN_HZ + TRANSITION_HZ beyond the pair's tones is gone), at
// SAMPLE_HZ / FACTOR. A channel's receiver reads the slice as if it came at the full rate:
// time runs twice as fast for it, so it hears a 45.45 baud station as 90.9 baud with every
// frequency doubled, and does half the work per second of audio.
//
// The sharp filter runs where it is cheap: the input is mixed to 0 Hz and reduced to an eighth
// of the rate (stage 1: one band-pass filter around the pair, its output taken every eighth
// sample and only then mixed), filtered to the slice there (stage 2), brought back up to the
// output rate (stage 3) and mixed up to OUTPUT_CENTRE_HZ; each filter is a Hamming-windowed
// sinc, about 50 dB down in its stop band.
namespace telvik {

class ChannelDecimator {
public:
    static constexpr int FACTOR = 2;
    static constexpr double RATE = static_cast<double>(SAMPLE_HZ) / FACTOR;
    // Where the pair's centre lands in the output (Hz at RATE): doubled, the middle of the
    // receivers' tuning range.
    static constexpr double OUTPUT_CENTRE_HZ = 700.0;
    // Kept in full beyond each tone (Hz): a keyed tone's main lobe and more; gone
    // TRANSITION_HZ further out.
    static constexpr double PASS_MARGIN_HZ = 55.0, TRANSITION_HZ = 100.0;

    // Whether a pair `shift` apart keyed at `baud` fits the slice: its tones' main lobes (one
    // bit rate either side) within the pass band.
    static bool fits(double shift, double baud);

    // The pair's centre (Hz of the input) and its shift; the shift must fit.
    ChannelDecimator(double centre_hz, double shift);
    // Moves the slice (the output stays continuous).
    void retune(double centre_hz);
    double centre_hz() const { return centre_hz_; }
    // One input sample at SAMPLE_HZ; true when `out` holds a new output sample (every second
    // input sample; the output lags the input by a few milliseconds).
    bool push(float x, float &out);

private:
    static constexpr int LOW = 8;                  // stage 1 keeps one sample in LOW
    static constexpr int UP = LOW / FACTOR;        // stage 3 makes UP output samples of each
    using Ring = std::vector<std::complex<float>>; // twice a filter's length: a window is one run
    static std::complex<float> step(Ring &ring, std::size_t &pos, std::complex<float> v,
                                    const std::vector<float> &taps);

    double centre_hz_;
    std::vector<float> low1_;                // stage 1's low-pass, before it is moved to the pair
    std::vector<std::complex<float>> taps1_; // and after, oldest first
    std::vector<float> taps2_, taps3_;       // stage 3's as UP phases, each oldest first
    std::size_t taps3_len_ = 0;              // per phase
    std::vector<float> ring1_;               // the input, twice stage 1's length
    Ring ring2_, ring3_;
    std::size_t pos1_ = 0, pos2_ = 0, pos3_ = 0;
    int count_ = 0;                               // input samples into stage 1's block
    std::array<std::complex<float>, UP> block_{}; // the output samples of the last block
    std::complex<double> down_{1.0, 0.0}, down_step_{1.0, 0.0}; // to 0 Hz, per block
    std::complex<double> up_{1.0, 0.0}, up_step_{1.0, 0.0};     // 0 Hz to OUTPUT_CENTRE_HZ
    int renorm_ = 0;
};

} // namespace telvik
