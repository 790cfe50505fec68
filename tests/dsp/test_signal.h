#pragma once

#include "dsp/demodulator.h"
#include "dsp/gaussian_noise.h"
#include "dsp/modulator.h"

#include <cstddef>
#include <string>
#include <vector>

namespace telvik::test {

// n samples of the modulator's output.
inline std::vector<double> render(Modulator &m, std::size_t n) {
    std::vector<double> x(n);
    for (double &v : x)
        v = m.next();
    return x;
}

// Everything queued, then `tail` more samples of idle fill.
inline std::vector<double> render_queue(Modulator &m, std::size_t tail) {
    std::vector<double> x;
    while (m.queued() > 0 || m.level != ToneLevel::None)
        x.push_back(m.next());
    for (std::size_t i = 0; i < tail; ++i)
        x.push_back(m.next());
    return x;
}

inline void append(std::vector<double> &to, const std::vector<double> &x) {
    to.insert(to.end(), x.begin(), x.end());
}

// Runs samples through the receiver at half scale, optionally with added Gaussian noise.
template <class Receiver>
std::u32string receive(Receiver &d, const std::vector<double> &x, double sigma = 0.0,
                       std::uint64_t seed = 12345) {
    GaussianNoise noise(seed);
    std::u32string out;
    for (const double v : x)
        d.process(0.5 * v + (sigma > 0.0 ? sigma * noise.next() : 0.0), out);
    return out;
}

// A modulator whose idle fill is steady Mark, already sending it for `lead_s` seconds, so the
// receiver's AGC, threshold and squelch are settled before the first character.
inline Modulator steady_mark(std::vector<double> &x, double lead_s = 0.5) {
    Modulator m;
    m.diddle = false;
    append(x, render(m, static_cast<std::size_t>(lead_s * 11025.0)));
    return m;
}

} // namespace telvik::test
