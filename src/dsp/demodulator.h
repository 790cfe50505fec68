#pragma once

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/filters.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace telvik {

enum class FrameState : std::uint8_t { WaitMark, WaitStart, InChar };

// Two-tone RTTY receiver: decimates 11025 Hz input by two and runs filters, AGC, discriminator,
// threshold tracking, squelch and a start-edge bit timer at 5512.5 Hz.
struct Demodulator {
    explicit Demodulator(const DemodSettings &s);

    // Recomputes what depends on the settings; the running state stays (see demodulator.cpp).
    void apply(const DemodSettings &s);
    // Consumes one input sample; appends at most one decoded character to `out`.
    void process(double x, std::u32string &out);
    // Quality on the 0..1200 squelch scale.
    double squelch_level() const;
    bool squelch_open() const;

    Fir lp;
    Fir bandpass;
    Resonator mark_filter, space_filter;
    MovingAverage mark_env, space_env;
    DemodSettings settings; // last applied, mark and shift clamped
    double agc_level = 0.01;
    double mark_level = 0.5, space_level = -0.5, threshold = 0.0;
    double quality = 0.0;
    double disc = 0.0;
    double prev_disc = 0.0;
    float mark_out = 0.0f, space_out = 0.0f;
    double samples_per_bit = 1.0;
    double bit_time = 0.0;
    std::size_t bit_index = 0;
    double vote_sum = 0.0;
    std::uint32_t vote_count = 0;
    std::uint8_t bits = 0;
    FrameState frame_state = FrameState::WaitMark;
    bool skip_next = false;
    bool figs = false;
    bool uos = true;
    CodeSet codeset = CodeSet::Us;
    std::uint64_t frame_errors = 0;
    std::uint64_t char_count = 0;
    double atc_k = 0.0; // ATC step per sample, from atc_time and the bit length (set by apply)

    bool operator==(const Demodulator &) const = default;

private:
    void decode(std::uint8_t code, std::u32string &out);
};

} // namespace telvik
