#pragma once

#include "dsp/sample_rate.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace telvik {

// The input mixed to 0 Hz at a given frequency and summed over DECIMATION samples: a complex
// view of about +-200 Hz around it at 689 Hz, for the robust receiver's slow parts (the tone
// search, the carrier canceller). Within +-130 Hz it loses under half a decibel.
struct LowRateMixer {
    static constexpr int DECIMATION = 16;
    static constexpr double RATE = SAMPLE_HZ / DECIMATION;

    void tune(double centre_hz) {
        rotation_ = std::polar(1.0, -2.0 * std::numbers::pi * centre_hz / SAMPLE_HZ);
        phasor_ = {1.0, 0.0};
        sum_ = {0.0, 0.0};
        count_ = 0;
    }
    // One input sample; true when `out` holds a new low-rate sample.
    bool push(double x, std::complex<double> &out) {
        sum_ += x * phasor_;
        phasor_ *= rotation_;
        if (++count_ < DECIMATION)
            return false;
        count_ = 0;
        out = sum_;
        sum_ = {0.0, 0.0};
        phasor_ *= 1.5 - 0.5 * std::norm(phasor_); // back onto the unit circle (Newton)
        return true;
    }

private:
    std::complex<double> rotation_{1.0, 0.0}, phasor_{1.0, 0.0}, sum_{0.0, 0.0};
    int count_ = 0;
};

} // namespace telvik
