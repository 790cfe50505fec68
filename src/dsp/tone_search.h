#pragma once

#include "dsp/low_rate_mixer.h"

#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

namespace telvik {

// The robust receiver's own search for its two tones within +-RANGE_HZ of where they are set,
// so a signal a few tens of hertz off tune is found without AFC. The input is mixed to the
// middle of the pair and reduced to a low rate; there a bank of candidate pairs, every STEP_HZ,
// each weighs its two tones over two bits (44 ms at least) with a Hann window, once a bit, and
// keeps the mean power of each tone over a couple of seconds. A pair's score is the sum of
// its two tones' means: the pair on the signal takes in the most of it, even when one tone
// arrives far under the other (steady carriers are taken out before, by the carrier
// canceller). The window's side lobes lie 30 dB and more under its main lobe (a plain sum over
// one bit lets a tone 100 Hz away through at -18 dB), so a strong station beside a weak one
// does not make a pair of the bank look like a signal where there is none.
struct ToneSearch {
    static constexpr double RANGE_HZ = 40.0;
    static constexpr double STEP_HZ = 5.0;
    static constexpr int CANDIDATES = 2 * static_cast<int>(RANGE_HZ / STEP_HZ) + 1;
    static constexpr double PRESENT = 2.5; // a pair's score over the floor (noise alone: ~1.1)

    // Centres the bank on these tones (Hz) for bits of `bit_s` seconds; forgets what it saw.
    void tune(double mark_hz, double space_hz, double bit_s);
    // One input sample at 11025 Hz. True when a half-bit block has ended (about 90 a second).
    bool push(double x);
    // Where the pair stands, relative to the set tones (Hz), once the bank has heard enough and
    // the best pair stands clearly over the others; nothing otherwise.
    // `over_floor`: how far the best pair's score must stand over what noise makes.
    std::optional<double> offset_hz(double over_floor = PRESENT) const;
    // The score of the candidate nearest `offset_hz`, over the best one's (0..1).
    double relative_score(double offset_hz) const;
    // Whether a signal is heard on the pair nearest `offset_hz` (Hz, relative to the set tones),
    // once the bank has heard enough to say.
    std::optional<bool> hears(double offset_hz) const;

private:
    double score(int c) const;
    int best() const;
    static int nearest(double offset_hz);
    double floor() const; // the scores' lower quartile: what noise (and leakage) make
    bool settled() const; // the bank has heard enough to say

    // Set by `tune`.
    std::size_t window_ = 1; // low-rate samples the filters weigh (two bits)
    static constexpr std::size_t TONES = 2 * CANDIDATES; // Mark and Space of each pair
    // The window's weights times each candidate tone's oscillator, per sample (oldest first)
    // all the tones: real and imaginary parts apart.
    std::vector<double> taps_re_, taps_im_;
    int block_ = 1;   // low-rate samples per block
    double k_ = 0.01; // averaging share per window
    // Running state.
    LowRateMixer low_; // the input around the middle of the pair
    int block_count_ = 0;
    long blocks_ = 0; // since the last `tune`
    // The last `window_` low-rate samples, twice over, so the window reads them in one stretch.
    std::vector<std::complex<double>> recent_;
    std::size_t recent_pos_ = 0;
    std::array<double, TONES> power_{}; // mean power of each tone's windowed sums
};

} // namespace telvik
