#pragma once

#include <cstddef>

namespace telvik {

// Bits per second of amateur RTTY: the speed everything starts at.
inline constexpr double RTTY_BAUD = 45.45;

// The receiver's parameters, also the tone, speed, polarity and stop length of transmission.
// Out-of-range values are kept as entered; the users clamp them where they apply.
struct DemodSettings {
    double mark = 2125.0;      // Hz, Mark tone
    double shift = 170.0;      // Hz, Space minus Mark
    double baud = RTTY_BAUD;   // bits per second
    bool reverse = false;      // swap the tones
    double iir_bw = 60.0;      // Hz, resonator bandwidth
    double smooth_fc = 70.0;   // Hz, envelope smoothing
    bool bpf = false;          // band-pass pre-filter on
    std::size_t bpf_taps = 56; // band-pass length (below 8 used as 8)
    double bpf_width = 100.0;  // Hz, band-pass margin
    bool afc = true;           // automatic frequency correction
    double afc_sweep = 50.0;   // Hz, AFC half-width
    double afc_time = 8.0;     // AFC divisor
    bool atc = true;           // automatic threshold correction
    double atc_time = 4.0;     // bit lengths
    double squelch = 600.0;    // 0..1200 level scale
    bool majority = true;      // vote over 0.25..0.75 of each bit
    bool ignore_frame_error = false;
    bool limiter = true;    // clip the AGC output to -1.5..1.5
    double stop_bits = 1.5; // transmitted stop length in bits

    // Field by field; a NaN never equals itself, so it always counts as a change.
    bool operator==(const DemodSettings &) const = default;
};

} // namespace telvik
