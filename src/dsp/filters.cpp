#include "dsp/filters.h"

#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double PI = std::numbers::pi;

// Blackman window over n points; a single tap is the window's centre value, 1.
double blackman(std::size_t i, std::size_t n) {
    if (n < 2)
        return 1.0;
    const double x = static_cast<double>(i) / static_cast<double>(n - 1);
    return 0.42 - 0.5 * std::cos(2.0 * PI * x) + 0.08 * std::cos(4.0 * PI * x);
}

double hamming(std::size_t i, std::size_t n) {
    if (n < 2)
        return 1.0;
    return 0.54 - 0.46 * std::cos(2.0 * PI * static_cast<double>(i) / static_cast<double>(n - 1));
}

double centre_offset(std::size_t i, std::size_t n) {
    return static_cast<double>(i) - static_cast<double>(n - 1) / 2.0;
}

} // namespace

Fir::Fir(std::vector<double> t) : taps(std::move(t)) {
    if (taps.empty())
        taps.push_back(1.0);
    history.assign(taps.size(), 0.0);
}

double Fir::output() const {
    // taps[i] meets history[(pos - 1 - i) mod n]: walk back from the newest sample to the
    // start of the ring, then on from its end. The sum keeps tap order (so results do not
    // depend on the ring position); unrolling only trims loop overhead, the adds stay serial.
    const std::size_t n = taps.size();
    const double *t = taps.data();
    const double *h = history.data();
    double acc = 0.0;
    std::size_t i = 0;
    std::size_t j = pos; // history index + 1 of tap i in the first segment
    for (; i + 4 <= pos; i += 4, j -= 4) {
        acc += t[i] * h[j - 1];
        acc += t[i + 1] * h[j - 2];
        acc += t[i + 2] * h[j - 3];
        acc += t[i + 3] * h[j - 4];
    }
    for (; i < pos; ++i)
        acc += t[i] * h[--j];
    j = n; // then from the end of the ring back down to pos
    for (; i + 4 <= n; i += 4, j -= 4) {
        acc += t[i] * h[j - 1];
        acc += t[i + 1] * h[j - 2];
        acc += t[i + 2] * h[j - 3];
        acc += t[i + 3] * h[j - 4];
    }
    for (; i < n; ++i)
        acc += t[i] * h[--j];
    return acc;
}

double Fir::filter(double x) {
    write(x);
    return output();
}

std::vector<double> lowpass_taps(std::size_t n, double wc, TapWindow window) {
    std::vector<double> taps(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = centre_offset(i, n);
        const double h = d == 0.0 ? wc : std::sin(PI * wc * d) / (PI * d);
        taps[i] = (window == TapWindow::Blackman ? blackman(i, n) : hamming(i, n)) * h;
        sum += taps[i];
    }
    if (sum != 0.0)
        for (double &t : taps)
            t /= sum;
    return taps;
}

std::vector<double> bandpass_taps(std::size_t n, double lo, double hi, double fs) {
    std::vector<double> taps(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = centre_offset(i, n);
        const double h =
            d == 0.0 ? 2.0 * hi / fs - 2.0 * lo / fs
                     : (std::sin(2.0 * PI * (hi / fs) * d) - std::sin(2.0 * PI * (lo / fs) * d)) /
                           (PI * d);
        taps[i] = blackman(i, n) * h;
    }
    const double w0 = 2.0 * PI * ((lo + hi) / 2.0) / fs;
    double c = 0.0, s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        c += taps[i] * std::cos(static_cast<double>(i) * w0);
        s += taps[i] * std::sin(static_cast<double>(i) * w0);
    }
    const double g = std::fmax(std::sqrt(c * c + s * s), 1e-9);
    for (double &t : taps)
        t /= g;
    return taps;
}

void Resonator::design(double f, double bw, double fs) {
    const double r = std::exp(-PI * bw / fs);
    const double omega = 2.0 * PI * f / fs;
    a1 = 2.0 * r * std::cos(omega);
    a2 = -std::exp(-2.0 * PI * bw / fs);
    // 918.75 is a sixth of the receiver's rate: it levels the peak gain near one for any bw.
    b0 = bw != 0.0 ? std::sin(omega) * bw / 918.75 : std::sin(omega);
}

MovingAverage::MovingAverage(std::size_t n) : buffer(n == 0 ? 1 : n, 0.0) {}

} // namespace telvik
