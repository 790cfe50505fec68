#include "spectrum/spectrum.h"

#include "dsp/tuning_limits.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr std::size_t FLOOR_RANK = BINS / 4; // the 25th percentile of a row
constexpr float POWER_SCALE = 0x1p-20f;
constexpr double TOP_MARK_HZ = 2980.0; // a Space tone must stay below this
// Beyond this a sample cannot be audio; larger values would overflow the power to infinity,
// and an infinite or NaN power never decays out of the smoothing.
constexpr float INPUT_LIMIT = 1e6f;

static_assert(sizeof(std::complex<float>) == sizeof(kiss_fft_cpx));
static_assert(alignof(std::complex<float>) >= alignof(kiss_fft_cpx));

// NaNs sort last, so an order statistic stays well defined whatever the values. A lambda, so
// the selection below inlines it.
constexpr auto ordered_less = [](float a, float b) {
    return a < b || (std::isnan(b) && !std::isnan(a));
};

float nth_value(std::vector<float> values, std::size_t n) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(n);
    std::nth_element(values.begin(), at, values.end(), ordered_less);
    return *at;
}

// Linear interpolation between the two bins around `hz`; 0 outside the kept bins.
float power_at(const std::vector<float> &power, std::size_t bins, double hz) {
    const double b = hz / BIN_HZ;
    if (!(b >= 0.0) || b + 1.0 >= static_cast<double>(bins)) {
        return 0.0f;
    }
    const auto i = static_cast<std::size_t>(b);
    const auto t = static_cast<float>(b - static_cast<double>(i));
    return (1.0f - t) * power[i] + t * power[i + 1];
}

kiss_fft_cpx *as_kiss(std::complex<float> *p) {
    return reinterpret_cast<kiss_fft_cpx *>(p);
}

} // namespace

void FftPlanFree::operator()(kiss_fftr_state *plan) const noexcept {
    kiss_fftr_free(plan);
}

Spectrum::Spectrum()
    : power(BINS, 0.0f), spectrum_db(BINS, -100.0f),
      fft(kiss_fftr_alloc(static_cast<int>(FFT_LEN), 0, nullptr, nullptr)), window(FFT_LEN),
      ring(FFT_LEN, 0.0f), fft_in(FFT_LEN), fft_buf(FFT_LEN / 2 + 1) {
    for (std::size_t i = 0; i < FFT_LEN; ++i) {
        const double phase =
            2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(FFT_LEN - 1);
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
    }
}

bool Spectrum::push(float x) {
    x = std::isnan(x) ? 0.0f : std::clamp(x, -INPUT_LIMIT, INPUT_LIMIT);
    ring[pos] = x;
    pos = (pos + 1) % FFT_LEN;
    if (++hop_count < HOP) {
        return false;
    }
    hop_count = 0;

    for (std::size_t i = 0; i < FFT_LEN; ++i) {
        fft_in[i] = ring[(pos + i) % FFT_LEN] * window[i];
    }
    const std::complex<float> *out = fft_buf.data();
    kiss_fftr(fft.get(), fft_in.data(), as_kiss(fft_buf.data()));

    std::vector<float> row(BINS);
    for (std::size_t k = 0; k < BINS; ++k) {
        const float p =
            (out[k].real() * out[k].real() + out[k].imag() * out[k].imag()) * POWER_SCALE;
        power[k] = 0.6f * power[k] + 0.4f * p;
        row[k] = 10.0f * std::log10(p + 1e-12f);
    }
    std::copy(row.begin(), row.end(), spectrum_db.begin());
    noise_floor = 0.9f * noise_floor + 0.1f * nth_value(row, FLOOR_RANK);

    rows.push_back(std::move(row));
    if (rows.size() > MAX_ROWS) {
        rows.erase(rows.begin());
    }
    return true;
}

float Spectrum::median_power() const {
    return power.empty() ? 0.0f : nth_value(power, power.size() / 2);
}

std::optional<std::pair<double, float>> Spectrum::best_pair(double lo, double hi,
                                                            double shift) const {
    return best_pair(lo, hi, shift, median_power());
}

std::optional<std::pair<double, float>> Spectrum::best_pair(double lo, double hi, double shift,
                                                            float median) const {
    const float floor = std::fmax(median, 1e-15f);
    const double f0 = std::max(lo, LOWEST_MARK_HZ);
    if (hi < f0 || f0 + shift >= TOP_MARK_HZ) {
        return std::nullopt;
    }

    const std::size_t bins = std::min(BINS, power.size());
    // From here up a tone has no pair of bins and so no power.
    const double silent_hz = static_cast<double>(bins > 0 ? bins - 1 : 0) * BIN_HZ;
    std::optional<std::pair<double, float>> best;
    double n = 0.0;
    for (;;) {
        const double u = f0 + n;
        if (!(u <= hi && u + shift < TOP_MARK_HZ)) {
            break;
        }
        // Only a negative shift gets here: with the Mark above the bins a candidate scores 0
        // and cannot replace the first, so skip to where its Space enters the bins, or stop.
        // A hand-edited range then cannot stall the caller.
        if (best && u >= silent_hz) {
            const double space = u + shift;
            if (space >= silent_hz) {
                break;
            }
            if (space < 0.0) {
                n = std::max(std::ceil(-shift - f0), n + 1.0);
                continue;
            }
        }
        const float m = power_at(power, bins, u);
        const float s = power_at(power, bins, u + shift);
        const float score = (m + s) * 0.25f + 2.0f * std::min(m, s);
        if (!best || score > best->second) {
            best = {u, score};
        }
        if (f0 + (n + 1.0) == u) {
            break; // 1 Hz steps no longer advance at this magnitude
        }
        n += 1.0;
    }
    if (!best) {
        return std::nullopt;
    }
    return std::pair{best->first, best->second / floor};
}

std::vector<std::vector<float>> Spectrum::take_rows() {
    return std::exchange(rows, {});
}

Rgba palette(float x) {
    if (std::isnan(x)) {
        return {255, 255, 255, 255};
    }
    x = std::clamp(x, 0.0f, 1.0f);
    struct Point {
        float at;
        std::array<float, 3> rgb;
    };
    static constexpr std::array<Point, 6> POINTS{{
        {0.00f, {8, 10, 30}},
        {0.25f, {20, 40, 120}},
        {0.45f, {0, 150, 200}},
        {0.65f, {60, 220, 120}},
        {0.85f, {250, 220, 40}},
        {1.00f, {255, 255, 255}},
    }};
    // A value on a control point belongs to the segment below it.
    std::size_t seg = 0;
    while (seg < POINTS.size() - 2 && x > POINTS[seg + 1].at) {
        ++seg;
    }
    const Point &a = POINTS[seg];
    const Point &b = POINTS[seg + 1];
    const float t = (x - a.at) / (b.at - a.at);
    Rgba colour{0, 0, 0, 255};
    for (std::size_t c = 0; c < 3; ++c) {
        const float v = a.rgb[c] + (b.rgb[c] - a.rgb[c]) * t;
        colour[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return colour;
}

} // namespace telvik
