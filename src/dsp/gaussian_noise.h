#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace telvik {

// One step of the 64-bit xorshift generator (shifts 13, 7, 17); returns the new state.
inline std::uint64_t xorshift_step(std::uint64_t &state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Uniform in [0, 1) from one generator step.
inline double uniform(std::uint64_t &state) {
    return static_cast<double>(xorshift_step(state) >> 11) * 0x1p-53;
}

// A standard Gaussian value by Box-Muller (cosine branch), two generator steps each. The
// program's only noise source: the demonstration, the loop-back test, the channel simulator
// and the tests all draw from it, so a run's noise is reproducible from its seed.
inline double gaussian(std::uint64_t &state) {
    const double u1 = std::max(uniform(state), 1e-12);
    const double u2 = uniform(state);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// A seeded noise state; a zero seed (which xorshift never leaves) is used as 1.
struct GaussianNoise {
    std::uint64_t state;
    explicit GaussianNoise(std::uint64_t seed) : state(seed == 0 ? 1 : seed) {}
    double next() { return gaussian(state); }
};

} // namespace telvik
