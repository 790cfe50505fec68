#pragma once

#include "dsp/low_rate_mixer.h"

#include <array>
#include <complex>
#include <cstddef>
#include <optional>

namespace telvik {

// The robust receiver's own search for its two tones within +-RANGE_HZ of where they are set,
// so a signal a few tens of hertz off tune is found without AFC. The input is mixed to the
// middle of the pair and reduced to a low rate; there a bank of candidate pairs, every
// STEP_HZ, each sums its two tones over one bit (two half-bit blocks) and keeps the mean power
// of each tone over a couple of seconds. A pair's score is the sum of its two tones' means: the
// pair on the signal takes in the most of it, even when one tone arrives far under the other
// (steady carriers are taken out before, by the carrier canceller).
struct ToneSearch {
    static constexpr double RANGE_HZ = 40.0;
    static constexpr double STEP_HZ = 5.0;
    static constexpr int CANDIDATES = 2 * static_cast<int>(RANGE_HZ / STEP_HZ) + 1;

    // Centres the bank on these tones (Hz) for bits of `bit_s` seconds; forgets what it saw.
    void tune(double mark_hz, double space_hz, double bit_s);
    // One input sample at 11025 Hz. True when a half-bit block has ended (about 90 a second).
    bool push(double x);
    // Where the pair stands, relative to the set tones (Hz), once the bank has heard enough and
    // the best pair stands clearly over the others; nothing otherwise.
    std::optional<double> offset_hz() const;
    // The score of the candidate nearest `offset_hz`, over the best one's (0..1).
    double relative_score(double offset_hz) const;

private:
    double score(int c) const;
    int best() const;

    // Set by `tune`.
    std::array<std::complex<double>, 2 * CANDIDATES> rotation_{}; // per low-rate sample
    int block_ = 1;                                               // low-rate samples per block
    double k_ = 0.01;                                             // averaging share per block
    // Running state.
    LowRateMixer low_; // the input around the middle of the pair
    int block_count_ = 0;
    long blocks_ = 0; // since the last `tune`
    std::array<std::complex<double>, 2 * CANDIDATES> phasor_{}, sum_{}, last_sum_{};
    std::array<double, 2 * CANDIDATES> power_{}; // mean power of each tone's bit sums
};

} // namespace telvik
