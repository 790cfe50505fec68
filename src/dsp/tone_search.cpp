#include "dsp/tone_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double LOW_RATE = LowRateMixer::RATE;
constexpr double MEMORY_S = 2.0;       // the tones' mean powers
constexpr double SETTLE_S = 1.0;       // heard before the first answer
constexpr double MIN_WINDOW_S = 0.044; // two bits at 45.45 baud
constexpr double HEARD = 1.5;          // a pair's score over the floor where a signal is heard

} // namespace

void ToneSearch::tune(double mark_hz, double space_hz, double bit_s) {
    const double centre = (mark_hz + space_hz) / 2.0, half = (space_hz - mark_hz) / 2.0;
    low_.tune(centre);
    block_ = std::max(1, static_cast<int>(std::lround(LOW_RATE * bit_s / 2.0)));
    k_ = 2.0 * static_cast<double>(block_) / (MEMORY_S * LOW_RATE); // per window
    // Two bits, but never shorter than two at 45.45 baud: at higher speeds the window's main
    // lobe would cover the whole bank, and no pair would stand over the others.
    window_ = static_cast<std::size_t>(
        std::max(4 * block_, static_cast<int>(std::lround(LOW_RATE * MIN_WINDOW_S))));
    // Allocates only when the bit length changes (the same sizes otherwise).
    taps_re_.resize(TONES * window_);
    taps_im_.resize(TONES * window_);
    const double n = static_cast<double>(window_);
    for (int c = 0; c < CANDIDATES; ++c) {
        const double d = -RANGE_HZ + STEP_HZ * c;
        for (int tone = 0; tone < 2; ++tone) {
            const double w = -TWO_PI * (tone == 0 ? d - half : d + half) / LOW_RATE;
            const auto i = static_cast<std::size_t>(2 * c + tone);
            for (std::size_t k = 0; k < window_; ++k) {
                const double t = static_cast<double>(k);
                const auto tap = std::polar(0.5 - 0.5 * std::cos(TWO_PI * (t + 0.5) / n), w * t);
                taps_re_[k * TONES + i] = tap.real();
                taps_im_[k * TONES + i] = tap.imag();
            }
        }
    }
    recent_.assign(2 * window_, {0.0, 0.0});
    recent_pos_ = 0;
    block_count_ = 0;
    blocks_ = 0;
    power_.fill(0.0);
}

bool ToneSearch::push(double x) {
    std::complex<double> y;
    if (!low_.push(x, y))
        return false;
    recent_[recent_pos_] = y;
    recent_[recent_pos_ + window_] = y;
    if (++recent_pos_ == window_)
        recent_pos_ = 0;
    if (++block_count_ < block_)
        return false;
    block_count_ = 0;
    // The windows are weighed once a bit: overlapping by half, they still weigh every sample
    // alike.
    if (blocks_++ % 2 == 1)
        return true;
    // A plain mean until the memory has filled, so the first windows weigh no more than others.
    const double k = std::fmax(1.0 / static_cast<double>(blocks_ / 2 + 1), k_);
    // Sample by sample, all the bank's tones at once (independent sums the compiler runs side
    // by side).
    const std::complex<double> *last = &recent_[recent_pos_]; // oldest first
    std::array<double, TONES> re{}, im{};
    for (std::size_t j = 0; j < window_; ++j) {
        const double xr = last[j].real(), xi = last[j].imag();
        const double *tr = &taps_re_[j * TONES], *ti = &taps_im_[j * TONES];
        for (std::size_t i = 0; i < TONES; ++i) {
            re[i] += xr * tr[i] - xi * ti[i];
            im[i] += xr * ti[i] + xi * tr[i];
        }
    }
    for (std::size_t i = 0; i < TONES; ++i)
        power_[i] += k * (re[i] * re[i] + im[i] * im[i] - power_[i]);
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

double ToneSearch::floor() const {
    // The lower quartile of the scores (a signal fills a third of the bank).
    std::array<double, CANDIDATES> s{};
    for (int c = 0; c < CANDIDATES; ++c)
        s[static_cast<std::size_t>(c)] = score(c);
    std::nth_element(s.begin(), s.begin() + CANDIDATES / 4, s.end());
    return s[CANDIDATES / 4];
}

bool ToneSearch::settled() const {
    return static_cast<double>(blocks_ * block_) >= SETTLE_S * LOW_RATE;
}

std::optional<double> ToneSearch::offset_hz(double over_floor) const {
    if (!settled())
        return std::nullopt;
    const int b = best();
    if (!(score(b) > over_floor * floor()))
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

int ToneSearch::nearest(double offset_hz) {
    return std::clamp(static_cast<int>(std::lround((offset_hz + RANGE_HZ) / STEP_HZ)), 0,
                      CANDIDATES - 1);
}

double ToneSearch::relative_score(double offset_hz) const {
    const double top = score(best());
    return top > 0.0 ? score(nearest(offset_hz)) / top : 1.0;
}

std::optional<bool> ToneSearch::hears(double offset_hz) const {
    if (!settled())
        return std::nullopt;
    return score(nearest(offset_hz)) > HEARD * floor();
}

} // namespace telvik
