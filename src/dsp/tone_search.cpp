#include "dsp/tone_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double LOW_RATE = LowRateMixer::RATE;
constexpr double MEMORY_S = 2.0; // the tones' mean powers
constexpr double SETTLE_S = 1.0; // heard before the first answer
constexpr double PRESENT = 2.5;  // the best pair's score over the median of all (noise: ~1.2)

} // namespace

void ToneSearch::tune(double mark_hz, double space_hz, double bit_s) {
    const double centre = (mark_hz + space_hz) / 2.0, half = (space_hz - mark_hz) / 2.0;
    low_.tune(centre);
    for (int c = 0; c < CANDIDATES; ++c) {
        const double d = -RANGE_HZ + STEP_HZ * c;
        const auto i = static_cast<std::size_t>(2 * c);
        rotation_[i] = std::polar(1.0, -TWO_PI * (d - half) / LOW_RATE);
        rotation_[i + 1] = std::polar(1.0, -TWO_PI * (d + half) / LOW_RATE);
    }
    block_ = std::max(1, static_cast<int>(std::lround(LOW_RATE * bit_s / 2.0)));
    k_ = static_cast<double>(block_) / (MEMORY_S * LOW_RATE);
    block_count_ = 0;
    blocks_ = 0;
    phasor_.fill({1.0, 0.0});
    sum_.fill({0.0, 0.0});
    last_sum_.fill({0.0, 0.0});
    power_.fill(0.0);
}

bool ToneSearch::push(double x) {
    std::complex<double> y;
    if (!low_.push(x, y))
        return false;
    for (std::size_t i = 0; i < sum_.size(); ++i) {
        sum_[i] += y * phasor_[i];
        phasor_[i] *= rotation_[i];
    }
    if (++block_count_ < block_)
        return false;
    block_count_ = 0;
    // Two neighbouring half-bit blocks make one bit's sum (the phasors run on across them).
    // A plain mean until the memory has filled, so the first blocks weigh no more than others.
    const double k = std::fmax(1.0 / static_cast<double>(blocks_ + 1), k_);
    for (std::size_t i = 0; i < sum_.size(); ++i) {
        power_[i] += k * (std::norm(sum_[i] + last_sum_[i]) - power_[i]);
        last_sum_[i] = sum_[i];
        sum_[i] = {0.0, 0.0};
        // Back onto the unit circle (one Newton step: it is off by a few rounding errors).
        phasor_[i] *= 1.5 - 0.5 * std::norm(phasor_[i]);
    }
    ++blocks_;
    return true;
}

double ToneSearch::score(int c) const {
    const auto i = static_cast<std::size_t>(2 * c);
    return power_[i] + power_[i + 1];
}

int ToneSearch::best() const {
    int b = 0;
    for (int c = 1; c < CANDIDATES; ++c)
        if (score(c) > score(b))
            b = c;
    return b;
}

std::optional<double> ToneSearch::offset_hz() const {
    if (static_cast<double>(blocks_ * block_) < SETTLE_S * LOW_RATE)
        return std::nullopt;
    std::array<double, CANDIDATES> s{};
    for (int c = 0; c < CANDIDATES; ++c)
        s[static_cast<std::size_t>(c)] = score(c);
    const int b = best();
    // The floor: the lower quartile of the scores (a signal fills a third of the bank).
    std::nth_element(s.begin(), s.begin() + CANDIDATES / 4, s.end());
    const double floor = s[CANDIDATES / 4];
    if (!(score(b) > PRESENT * floor))
        return std::nullopt;
    // Between the candidates: the vertex of the parabola through the best and its neighbours
    // (in decibels, where a bit filter's main lobe is nearly a parabola).
    double shift = 0.0;
    if (b > 0 && b + 1 < CANDIDATES) {
        const double l = std::log(std::fmax(score(b - 1), 1e-300)),
                     m = std::log(std::fmax(score(b), 1e-300)),
                     r = std::log(std::fmax(score(b + 1), 1e-300));
        const double den = l - 2.0 * m + r;
        if (den < 0.0)
            shift = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
    }
    return -RANGE_HZ + STEP_HZ * (b + shift);
}

double ToneSearch::relative_score(double offset_hz) const {
    const int c = std::clamp(static_cast<int>(std::lround((offset_hz + RANGE_HZ) / STEP_HZ)), 0,
                             CANDIDATES - 1);
    const double top = score(best());
    return top > 0.0 ? score(c) / top : 1.0;
}

} // namespace telvik
