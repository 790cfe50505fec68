#pragma once

#include "dsp/low_rate_mixer.h"

#include <array>
#include <complex>
#include <memory>

struct kiss_fft_state;

namespace telvik {

// The robust receiver's guard against a steady carrier beside its tones (a station tuning up,
// a birdie): the spectrum around the pair is looked at every 1.5 s; a line far above the rest
// that stays where it was is followed by a narrow tracker at its frequency and subtracted from
// the input before the tone filters. Nothing within `guard_hz` of either tone is ever taken
// for a carrier (steady Mark is a carrier too), and one that goes away is let go at the next
// look.
class CarrierCanceller {
public:
    static constexpr int LOOK_LEN = 256; // low-rate samples per look (0.37 s, 2.7 Hz apart)

    CarrierCanceller();
    // Looks around these tones (Hz); forgets a carrier it followed.
    void tune(double mark_hz, double space_hz);
    // The tones heard (Hz): nothing within `guard_hz` of them is taken for a carrier.
    void guard(double mark_hz, double space_hz, double guard_hz);
    // One input sample at 11025 Hz; returns it without the carrier.
    double process(double x);
    bool active() const { return on_; }
    double carrier_hz() const { return carrier_hz_; } // while active

private:
    void look();
    void follow(double hz);

    // Set by `tune`.
    double centre_hz_ = 0.0, half_shift_hz_ = 0.0;
    double guard_lo_hz_ = 0.0, guard_hi_hz_ = 0.0, guard_hz_ = 0.0; // set by `guard`
    std::shared_ptr<kiss_fft_state> plan_; // never changes after construction: copies share it
    // Running state.
    LowRateMixer low_;
    std::array<std::complex<float>, LOOK_LEN> in_{}, out_{};
    std::array<float, LOOK_LEN> power_{}, sorted_{};
    int filled_ = 0;
    double last_peak_hz_ = 1e9; // the last look's strongest line, relative to the centre
    bool on_ = false;
    int misses_ = 0; // looks in a row without the line
    double carrier_hz_ = 0.0;
    std::complex<double> rotation_{1.0, 0.0}, phasor_{1.0, 0.0};
    std::complex<double> amplitude_{0.0, 0.0}; // half the carrier's complex amplitude
    long samples_ = 0;
};

} // namespace telvik
