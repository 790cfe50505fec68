#include "dsp/carrier_canceller.h"

#include "dsp/sample_rate.h"

#include <kissfft/kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace telvik {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double BIN_HZ = LowRateMixer::RATE / CarrierCanceller::LOOK_LEN;
// Lines are looked for up to this far beyond the pair (the tone filters hear little further).
constexpr double BEYOND_PAIR_HZ = 120.0;
// A carrier stands this far over the median of the looked-at band (power per bin), and within
// this many bins of where the last look saw it.
constexpr float PEAK_OVER_MEDIAN = 100.0f;
constexpr float CLEAR_PEAK_OVER_MEDIAN = 1000.0f; // taken at its first look
constexpr double SAME_LINE_BINS = 1.5;
// The tracker's bandwidth: it follows the carrier's own slow changes and takes nearly nothing
// of a signal 30 Hz or more away.
constexpr double TRACK_HZ = 1.0;
constexpr int LET_GO_LOOKS = 2;

} // namespace

CarrierCanceller::CarrierCanceller()
    : plan_(kiss_fft_alloc(LOOK_LEN, 0, nullptr, nullptr),
            [](kiss_fft_state *p) { std::free(p); }) {}

void CarrierCanceller::guard(double mark_hz, double space_hz, double guard_hz) {
    guard_lo_hz_ = std::fmin(mark_hz, space_hz);
    guard_hi_hz_ = std::fmax(mark_hz, space_hz);
    guard_hz_ = guard_hz;
    if (on_ && (std::fabs(carrier_hz_ - guard_lo_hz_) < guard_hz_ ||
                std::fabs(carrier_hz_ - guard_hi_hz_) < guard_hz_)) {
        on_ = false;
        amplitude_ = {0.0, 0.0};
    }
}

void CarrierCanceller::tune(double mark_hz, double space_hz) {
    centre_hz_ = (mark_hz + space_hz) / 2.0;
    half_shift_hz_ = std::fabs(space_hz - mark_hz) / 2.0;
    low_.tune(centre_hz_);
    filled_ = 0;
    last_peak_hz_ = 1e9;
    on_ = false;
    misses_ = 0;
    amplitude_ = {0.0, 0.0};
}

double CarrierCanceller::process(double x) {
    std::complex<double> y;
    if (low_.push(x, y)) {
        in_[static_cast<std::size_t>(filled_)] = std::complex<float>(y);
        if (++filled_ == LOOK_LEN) {
            filled_ = 0;
            look();
        }
    }
    if (!on_)
        return x;
    // x e^{-jwt} holds the carrier's half amplitude at 0 Hz; a one-pole filter follows it.
    const std::complex<double> z = x * phasor_;
    amplitude_ += (TWO_PI * TRACK_HZ / SAMPLE_HZ) * (z - amplitude_);
    const double carrier = 2.0 * std::real(amplitude_ * std::conj(phasor_));
    phasor_ *= rotation_;
    if ((++samples_ & 1023) == 0)
        phasor_ /= std::abs(phasor_);
    return x - carrier;
}

void CarrierCanceller::look() {
    // A Hann window keeps a keyed signal's spectrum from spilling far from its tones.
    for (int i = 0; i < LOOK_LEN; ++i) {
        const auto w = static_cast<float>(0.5 - 0.5 * std::cos(TWO_PI * i / LOOK_LEN));
        in_[static_cast<std::size_t>(i)] *= w;
    }
    kiss_fft(plan_.get(), reinterpret_cast<const kiss_fft_cpx *>(in_.data()),
             reinterpret_cast<kiss_fft_cpx *>(out_.data()));
    const auto hz_of = [](int k) { return (k < LOOK_LEN / 2 ? k : k - LOOK_LEN) * BIN_HZ; };
    const double reach = half_shift_hz_ + BEYOND_PAIR_HZ;
    int peak = -1, count = 0;
    for (int k = 0; k < LOOK_LEN; ++k) {
        const double f = hz_of(k);
        const bool looked = std::fabs(f) <= reach &&
                            std::fabs(centre_hz_ + f - guard_lo_hz_) > guard_hz_ &&
                            std::fabs(centre_hz_ + f - guard_hi_hz_) > guard_hz_;
        const float p = std::norm(out_[static_cast<std::size_t>(k)]);
        power_[static_cast<std::size_t>(k)] = looked ? p : -1.0f;
        if (!looked)
            continue;
        sorted_[static_cast<std::size_t>(count++)] = p;
        if (peak < 0 || p > power_[static_cast<std::size_t>(peak)])
            peak = k;
    }
    bool line = false;
    double peak_hz = 1e9;
    if (peak >= 0 && count > 8) {
        std::nth_element(sorted_.begin(), sorted_.begin() + count / 2, sorted_.begin() + count);
        const float median = sorted_[static_cast<std::size_t>(count / 2)];
        // Between the bins: the vertex of the parabola through the peak and its neighbours.
        const auto at = [&](int k) {
            return std::log(
                std::fmax(power_[static_cast<std::size_t>((k + LOOK_LEN) % LOOK_LEN)], 1e-30f));
        };
        const double l = at(peak - 1), m = at(peak), r = at(peak + 1);
        const double den = l - 2.0 * m + r;
        const double shift = den < 0.0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
        peak_hz = hz_of(peak) + shift * BIN_HZ;
        const float p = power_[static_cast<std::size_t>(peak)];
        line = p > CLEAR_PEAK_OVER_MEDIAN * median ||
               (p > PEAK_OVER_MEDIAN * median &&
                std::fabs(peak_hz - last_peak_hz_) < SAME_LINE_BINS * BIN_HZ);
    }
    last_peak_hz_ = peak_hz;
    if (line) {
        misses_ = 0;
        follow(centre_hz_ + peak_hz);
    } else if (on_ && ++misses_ >= LET_GO_LOOKS) {
        on_ = false;
        amplitude_ = {0.0, 0.0};
    }
}

void CarrierCanceller::follow(double hz) {
    if (on_ && std::fabs(hz - carrier_hz_) < 0.5 * BIN_HZ)
        return; // the tracker already holds it
    carrier_hz_ = hz;
    rotation_ = std::polar(1.0, -TWO_PI * hz / SAMPLE_HZ);
    if (!on_) {
        phasor_ = {1.0, 0.0};
        amplitude_ = {0.0, 0.0};
    }
    on_ = true;
}

} // namespace telvik
