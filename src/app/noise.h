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

// A standard Gaussian value by Box-Muller (cosine branch), two generator steps each. The
// demonstration and the loop-back test share one state so a run's noise is reproducible.
inline double gaussian(std::uint64_t &state) {
    const double u1 = std::max(static_cast<double>(xorshift_step(state) >> 11) * 0x1p-53, 1e-12);
    const double u2 = static_cast<double>(xorshift_step(state) >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

} // namespace telvik
