#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace telvik::test {

// Deterministic Gaussian noise: xorshift64 with Box-Muller, so every run sees the same samples.
struct GaussianNoise {
    std::uint64_t state;
    bool has_spare = false;
    double spare = 0.0;

    explicit GaussianNoise(std::uint64_t seed) : state(seed == 0 ? 1 : seed) {}

    std::uint64_t next_u64() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Uniform in (0, 1]: never 0, so the logarithm below stays finite.
    double uniform() { return static_cast<double>((next_u64() >> 11) + 1) * 0x1.0p-53; }

    double gaussian() {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2.0 * std::numbers::pi * uniform();
        spare = r * std::sin(a);
        has_spare = true;
        return r * std::cos(a);
    }
};

} // namespace telvik::test
