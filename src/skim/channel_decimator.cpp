#include "skim/channel_decimator.h"

#include "dsp/filters.h"

#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double LOW_RATE = SAMPLE_HZ / 8.0;

double pass_hz(double shift) {
    return shift / 2.0 + ChannelDecimator::PASS_MARGIN_HZ;
}

double stop_hz(double shift) {
    return pass_hz(shift) + ChannelDecimator::TRANSITION_HZ;
}

// A low-pass filter at `rate` from `pass` to `stop` (Hz), its gain `gain` at 0 Hz: Hamming's
// window, the shortest for the slice's 50 dB.
std::vector<float> low_pass(double rate, double pass, double stop, double gain) {
    const auto n = static_cast<std::size_t>(std::ceil(3.3 * rate / (stop - pass))) | 1U;
    const std::vector<double> h = lowpass_taps(n, (pass + stop) / rate, TapWindow::Hamming);
    std::vector<float> taps(n);
    for (std::size_t i = 0; i < n; ++i)
        taps[i] = static_cast<float>(gain * h[i]);
    return taps;
}

// The filter `taps` over the window `w` (as long). Four sums each way, so the additions do not
// wait on each other.
std::complex<float> dot(const float *taps, const std::complex<float> *w, std::size_t n) {
    float re[4] = {}, im[4] = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t j = 0; j < 4; ++j) {
            re[j] += taps[i + j] * w[i + j].real();
            im[j] += taps[i + j] * w[i + j].imag();
        }
    for (; i < n; ++i) {
        re[0] += taps[i] * w[i].real();
        im[0] += taps[i] * w[i].imag();
    }
    return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

} // namespace

bool ChannelDecimator::fits(double shift, double baud) {
    // What stage 1 lets fold onto the slice must lie in stage 2's stop band, and the slice,
    // doubled, within the receivers' tuning range.
    return shift > 0.0 && stop_hz(shift) <= LOW_RATE / 4.0 && baud > 0.0 && baud <= PASS_MARGIN_HZ;
}

ChannelDecimator::ChannelDecimator(double centre_hz, double shift) : centre_hz_(centre_hz) {
    const double pass = pass_hz(shift), stop = stop_hz(shift);
    low1_ = low_pass(SAMPLE_HZ, stop, LOW_RATE - stop, 1.0);
    taps2_ = low_pass(LOW_RATE, pass, stop, 1.0);
    // Stage 3 fills UP - 1 zeros between its input samples and filters at the output rate:
    // each output phase is every UP-th tap, newest input against the first.
    const std::vector<float> up = low_pass(RATE, stop, LOW_RATE - stop, UP);
    taps3_len_ = (up.size() + UP - 1) / UP;
    taps3_.assign(UP * taps3_len_, 0.0f);
    for (std::size_t p = 0; p < UP; ++p)
        for (std::size_t k = 0; k < taps3_len_; ++k)
            if (p + UP * k < up.size())
                taps3_[p * taps3_len_ + (taps3_len_ - 1 - k)] = up[p + UP * k];
    ring1_.assign(2 * low1_.size(), 0.0f);
    ring2_.assign(2 * taps2_.size(), {});
    ring3_.assign(2 * taps3_len_, {});
    retune(centre_hz);
    up_step_ = std::polar(1.0, 2.0 * PI * OUTPUT_CENTRE_HZ / RATE);
}

void ChannelDecimator::retune(double centre_hz) {
    centre_hz_ = centre_hz;
    // Mixing after the filter: sum_i h[i] x[t - a_i] e^{-jw(t - a_i)} = e^{-jwt} sum_i h[i]
    // e^{jw a_i} x[t - a_i], with a_i the age of window sample i.
    const double w = 2.0 * PI * centre_hz / SAMPLE_HZ;
    const std::size_t n = low1_.size();
    taps1_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        taps1_[i] = static_cast<std::complex<float>>(
            static_cast<double>(low1_[i]) * std::polar(1.0, w * static_cast<double>(n - 1 - i)));
    down_step_ = std::polar(1.0, -w * LOW);
}

std::complex<float> ChannelDecimator::step(Ring &ring, std::size_t &pos, std::complex<float> v,
                                           const std::vector<float> &taps) {
    const std::size_t n = ring.size() / 2;
    ring[pos] = v;
    ring[pos + n] = v;
    pos = pos + 1 == n ? 0 : pos + 1;
    // The window, oldest first, starts at `pos`.
    return dot(taps.data(), ring.data() + pos, taps.size());
}

bool ChannelDecimator::push(float x, float &out) {
    const std::size_t n1 = taps1_.size();
    ring1_[pos1_] = x;
    ring1_[pos1_ + n1] = x;
    pos1_ = pos1_ + 1 == n1 ? 0 : pos1_ + 1;
    ++count_;
    if (count_ % FACTOR != 0)
        return false;
    const std::complex<float> w = block_[static_cast<std::size_t>(count_ / FACTOR - 1)];
    out = static_cast<float>(2.0 * (w.real() * up_.real() - w.imag() * up_.imag()));
    up_ *= up_step_;
    if (++renorm_ == 1024) {
        renorm_ = 0;
        down_ /= std::abs(down_);
        up_ /= std::abs(up_);
    }
    if (count_ == LOW) {
        // A new block: stage 1's filter on the window that just ended, stage 2, and the
        // output samples stage 3 makes of it.
        count_ = 0;
        const float *win = ring1_.data() + pos1_;
        float re[4] = {}, im[4] = {};
        std::size_t i = 0;
        for (; i + 4 <= n1; i += 4)
            for (std::size_t j = 0; j < 4; ++j) {
                re[j] += taps1_[i + j].real() * win[i + j];
                im[j] += taps1_[i + j].imag() * win[i + j];
            }
        for (; i < n1; ++i) {
            re[0] += taps1_[i].real() * win[i];
            im[0] += taps1_[i].imag() * win[i];
        }
        const std::complex<double> band{(re[0] + re[1]) + (re[2] + re[3]),
                                        (im[0] + im[1]) + (im[2] + im[3])};
        const auto low = static_cast<std::complex<float>>(band * down_);
        down_ *= down_step_;
        const std::complex<float> slice = step(ring2_, pos2_, low, taps2_);
        const std::size_t n3 = taps3_len_;
        ring3_[pos3_] = slice;
        ring3_[pos3_ + n3] = slice;
        pos3_ = pos3_ + 1 == n3 ? 0 : pos3_ + 1;
        const std::complex<float> *h = ring3_.data() + pos3_;
        for (std::size_t p = 0; p < UP; ++p)
            block_[p] = dot(taps3_.data() + p * n3, h, n3);
    }
    return true;
}

} // namespace telvik
