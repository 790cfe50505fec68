#include "dsp/channel_simulator.h"

#include "dsp/code_set.h"
#include "dsp/gaussian_noise.h"
#include "dsp/sample_rate.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace telvik {

namespace {

using cplx = std::complex<double>;
constexpr double RATE = SAMPLE_HZ;
constexpr double TWO_PI = 2.0 * std::numbers::pi;
// The path gains are drawn at this fraction of the audio rate and interpolated: a Doppler
// spread of a few hertz needs no more than a few hundred values a second.
constexpr std::size_t GAIN_DECIMATION = 64;
// The signal-to-noise ratio counts only the noise that falls within this bandwidth, not that of
// the whole audio band.
constexpr double NOISE_BAND_HZ = 2500.0;

// One Rayleigh path: complex white noise through a Gaussian filter whose power response has
// the standard deviation `doppler_std` Hz, normalised to mean power `power`, at the low rate.
std::vector<cplx> path_gains(std::size_t n, double doppler_std, double power, std::uint64_t &rng) {
    const double low_rate = RATE / static_cast<double>(GAIN_DECIMATION);
    // A Gaussian impulse response exp(-t^2 / (2 st^2)) has a power response of standard
    // deviation 1 / (2 pi sqrt(2) st).
    const double st = 1.0 / (TWO_PI * std::numbers::sqrt2 * doppler_std);
    // The filter reaches four standard deviations to each side, where it has fallen to exp(-8),
    // about 0.0003. A smaller doppler_std makes st larger and needs more taps; zero would divide
    // by zero, so the caller asks for gains only when the spread is positive.
    const auto half = static_cast<std::size_t>(std::ceil(4.0 * st * low_rate));
    std::vector<double> taps(2 * half + 1);
    double energy = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const double t = (static_cast<double>(k) - static_cast<double>(half)) / low_rate;
        taps[k] = std::exp(-t * t / (2.0 * st * st));
        energy += taps[k] * taps[k];
    }
    // Unit-power complex white input (half the power in each part) through taps of unit energy.
    const double scale = std::sqrt(power / energy / 2.0);
    // The convolution reads up to index n + taps.size() - 2, so even the last output has a full
    // set of inputs and no edge fades out.
    std::vector<cplx> white(n + taps.size());
    for (cplx &w : white)
        w = {gaussian(rng), gaussian(rng)};
    std::vector<cplx> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        cplx acc = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k)
            acc += taps[k] * white[i + k];
        out[i] = acc * scale;
    }
    return out;
}

// The gain of a path at audio sample `i`, linearly between the low-rate values.
cplx gain_at(const std::vector<cplx> &g, std::size_t i) {
    // Needs g[k + 1] to exist. For i = 96, k is 1 and t is 0.5, giving the mean of g[1] and g[2].
    const std::size_t k = i / GAIN_DECIMATION;
    const double t = static_cast<double>(i % GAIN_DECIMATION) / GAIN_DECIMATION;
    return g[k] * (1.0 - t) + g[k + 1] * t;
}

} // namespace

std::vector<ModElement> keyed_elements(std::string_view text, const Keying &keying, double lead_s,
                                       double tail_s) {
    // The modulator serves only to build the queue; no sample is drawn from it. Mark, shift and
    // reverse are not copied because simulate_channel applies them itself. Lead and tail are
    // converted from seconds to bits, so 2 s at 50 baud is 100.
    Modulator m;
    m.baud = keying.baud;
    m.stop_bits = keying.stop_bits;
    m.encoder.codeset = keying.codeset;
    m.queue.push_back({true, lead_s * keying.baud});
    m.start();
    m.queue_text(text);
    m.queue.push_back({true, tail_s * keying.baud});
    return {m.queue.begin(), m.queue.end()};
}

namespace {

// Appends `elements` keyed phase-continuously to the analytic signal `s`, the tones moved by
// `offset_hz` and the drift; the element boundaries carry their fraction of a sample on, as the
// modulator does.
void key_elements(const std::vector<ModElement> &elements, const Keying &keying, double offset_hz,
                  double drift_hz_per_s, double space_amp, std::vector<cplx> &s) {
    double phase = 0.0, remaining = 0.0;
    for (const ModElement &e : elements) {
        remaining += RATE * e.length / keying.baud;
        const bool high = e.mark == keying.reverse; // the tone at mark + shift
        const double f = keying.mark + (high ? keying.shift : 0.0);
        const double amp = e.mark ? 1.0 : space_amp;
        while (remaining > 0.0) {
            const double t = static_cast<double>(s.size()) / RATE;
            const double fi = f + offset_hz + drift_hz_per_s * t;
            phase = std::fmod(phase + TWO_PI * fi / RATE, TWO_PI);
            s.push_back(std::polar(amp, phase));
            remaining -= 1.0;
        }
    }
}

double keyed_seconds(const std::vector<ModElement> &elements, const Keying &keying) {
    double length_s = 0.0;
    for (const ModElement &e : elements)
        length_s += e.length / keying.baud;
    return length_s;
}

struct Span {
    std::size_t begin, end;
};

// The analytic signal `s` through the channel: fading, then the interferers and the noise,
// scaled so that the whole has the mean power `rms` squared. The signal's power, which the
// SNR and the interferers refer to, is measured over `on` (where it is keyed).
std::vector<float> pass_channel(const std::vector<cplx> &s, const std::vector<Span> &on,
                                const ChannelSettings &channel, const Keying &keying, double rms) {
    std::uint64_t rng = channel.seed == 0 ? 1 : channel.seed;
    std::vector<double> y(s.size());
    if (channel.doppler_spread_hz > 0.0) {
        const std::size_t n_low = s.size() / GAIN_DECIMATION + 2;
        const double std_hz = channel.doppler_spread_hz / 2.0;
        const auto g1 = path_gains(n_low, std_hz, 0.5, rng);
        const auto g2 = path_gains(n_low, std_hz, 0.5, rng);
        const auto delay =
            static_cast<std::size_t>(std::lround(channel.path_delay_ms * 1e-3 * RATE));
        for (std::size_t i = 0; i < s.size(); ++i) {
            cplx v = gain_at(g1, i) * s[i];
            if (i >= delay)
                v += gain_at(g2, i) * s[i - delay];
            y[i] = v.imag();
        }
    } else {
        for (std::size_t i = 0; i < s.size(); ++i)
            y[i] = s[i].imag();
    }

    double power = 0.0;
    std::size_t on_samples = 0;
    for (const Span &r : on) {
        for (std::size_t i = r.begin; i < r.end; ++i)
            power += y[i] * y[i];
        on_samples += r.end - r.begin;
    }
    power /= static_cast<double>(std::max<std::size_t>(on_samples, 1));

    // The interferers draw from a generator of their own, so the fading and the noise of a
    // channel without them stay what they always were for the same seed.
    std::uint64_t extra = (channel.seed == 0 ? 1 : channel.seed) * 0x9E3779B97F4A7C15ULL + 1;
    if (channel.carrier_hz > 0.0) {
        const double a = std::sqrt(2.0 * power * std::pow(10.0, channel.carrier_db / 10.0));
        const double phase0 = TWO_PI * uniform(extra);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] +=
                a * std::sin(phase0 + TWO_PI * channel.carrier_hz * static_cast<double>(i) / RATE);
    }
    if (channel.neighbour_hz != 0.0) {
        // Its own text, as long as the file, keyed from the file's start.
        std::vector<cplx> n;
        n.reserve(y.size() + 1);
        const double chars = static_cast<double>(y.size()) / RATE * keying.baud / 7.5 + 8.0;
        const std::string text =
            test_text(static_cast<std::size_t>(chars), xorshift_step(extra) | 1);
        key_elements(keyed_elements(text, keying, 0.2, 0.5), keying, channel.neighbour_hz, 0.0, 1.0,
                     n);
        // A unit analytic tone has power 1/2 in its imaginary part.
        const double a = std::sqrt(2.0 * power * std::pow(10.0, channel.neighbour_db / 10.0));
        for (std::size_t i = 0; i < y.size() && i < n.size(); ++i)
            y[i] += a * n[i].imag();
    }
    if (channel.clicks_per_s > 0.0) {
        const double chance = channel.clicks_per_s / RATE;
        const double peak = std::sqrt(power) * std::pow(10.0, channel.click_db / 20.0);
        constexpr double CLICK_DECAY_S = 2.5e-4; // about 1 ms of it above a tenth
        const auto length = static_cast<std::size_t>(4.0 * CLICK_DECAY_S * RATE) + 1;
        for (std::size_t i = 0; i < y.size(); ++i) {
            if (uniform(extra) >= chance)
                continue;
            const double a = (uniform(extra) < 0.5 ? -peak : peak) * (0.5 + uniform(extra));
            for (std::size_t k = 0; k < length && i + k < y.size(); ++k)
                y[i + k] += a * std::exp(-static_cast<double>(k) / (CLICK_DECAY_S * RATE));
        }
    }

    double sigma = 0.0;
    if (std::isfinite(channel.snr_db))
        sigma =
            std::sqrt(power / std::pow(10.0, channel.snr_db / 10.0) * (RATE / 2.0) / NOISE_BAND_HZ);
    double total = power + sigma * sigma;
    if (channel.carrier_hz > 0.0 || channel.neighbour_hz != 0.0 || channel.clicks_per_s > 0.0 ||
        on_samples != y.size()) {
        double all = 0.0;
        for (const double v : y)
            all += v * v;
        total = all / static_cast<double>(std::max<std::size_t>(y.size(), 1)) + sigma * sigma;
    }
    const double scale = total > 0.0 ? rms / std::sqrt(total) : 1.0;
    std::vector<float> out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        out[i] = static_cast<float>(scale * (y[i] + sigma * gaussian(rng)));
    return out;
}

} // namespace

std::vector<float> simulate_channel(const std::vector<ModElement> &elements, const Keying &keying,
                                    const ChannelSettings &channel, double rms) {
    std::vector<cplx> s;
    s.reserve(static_cast<std::size_t>(keyed_seconds(elements, keying) * RATE) + 2);
    key_elements(elements, keying, channel.offset_hz, channel.drift_hz_per_s,
                 std::pow(10.0, channel.space_gain_db / 20.0), s);
    return pass_channel(s, {{0, s.size()}}, channel, keying, rms);
}

std::vector<float> simulate_overs(const std::vector<std::vector<ModElement>> &overs,
                                  const Keying &keying, const ChannelSettings &channel,
                                  double silence_s, double rms) {
    const auto silence = static_cast<std::size_t>(std::max(silence_s, 0.0) * RATE);
    std::vector<cplx> s;
    std::vector<Span> on;
    for (const auto &over : overs) {
        s.resize(s.size() + silence, cplx{0.0, 0.0});
        // Each over keyed on its own: its tones' phase starts afresh, as a transmitter's does.
        std::vector<cplx> keyed;
        key_elements(over, keying, channel.offset_hz, channel.drift_hz_per_s,
                     std::pow(10.0, channel.space_gain_db / 20.0), keyed);
        on.push_back({s.size(), s.size() + keyed.size()});
        s.insert(s.end(), keyed.begin(), keyed.end());
    }
    s.resize(s.size() + silence, cplx{0.0, 0.0});
    return pass_channel(s, on, channel, keying, rms);
}

std::string test_text(std::size_t chars, std::uint64_t seed) {
    static constexpr std::array<std::string_view, 48> WORDS{
        "CQ",   "DE",     "TEST", "RTTY",  "QSL", "TNX",    "FER",    "THE",   "CALL",  "NAME",
        "IS",   "QTH",    "NEAR", "RIG",   "ANT", "DIPOLE", "YAGI",   "WX",    "SUNNY", "RAIN",
        "TEMP", "HERE",   "UR",   "RST",   "BK",  "KN",     "SK",     "73",    "GL",    "ES",
        "HPE",  "CUAGN",  "PSE",  "AGN",   "QRZ", "WATTS",  "100W",   "BAND",  "NOISE", "FADING",
        "GOOD", "SIGNAL", "COPY", "SOLID", "QSB", "QRM",    "MILANO", "TORINO"};
    std::uint64_t rng = seed == 0 ? 1 : seed;
    std::string text;
    std::size_t line = 0;
    while (text.size() < chars) {
        // One draw decides everything about a word, with different bits for each choice. Out of
        // twelve remainders, one gives a callsign, one a number and ten a word from the list.
        const std::uint64_t r = xorshift_step(rng);
        std::string word;
        switch (r % 12) {
        case 0: { // a callsign such as I2XYZ or DL4ABC
            const char *prefixes[] = {"I", "IK", "DL", "G", "F", "EA", "OH", "W", "K", "JA"};
            word = prefixes[(r >> 8) % 10];
            word += static_cast<char>('0' + (r >> 16) % 10);
            for (std::uint64_t k = 0; k < 2 + (r >> 20) % 2; ++k)
                word += static_cast<char>('A' + (r >> (24 + 5 * k)) % 26);
            break;
        }
        case 1: // a number: report, serial, frequency
            word = std::to_string((r >> 8) % 1000);
            if ((r >> 40) % 3 == 0)
                word += "." + std::to_string((r >> 44) % 10);
            break;
        default:
            word = WORDS[(r >> 8) % WORDS.size()];
            break;
        }
        text += word;
        line += word.size() + 1;
        // The line breaks after the word that takes it past 60, so words are never split. The text
        // stops at the first word that reaches chars and may run slightly over.
        if (line > 60) {
            text += '\n';
            line = 0;
        } else {
            text += (r >> 60) % 7 == 0 ? ", " : " ";
        }
    }
    return text;
}

std::u32string normalise_copy(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    // A blank is only remembered and written before the next visible character, so runs shrink to
    // one space and the ends are trimmed: " cq\r\nde " becomes "CQ DE".
    bool blank = false;
    for (char32_t c : text) {
        if (c == U' ' || c == U'\r' || c == U'\n') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out.push_back(U' ');
        blank = false;
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        out.push_back(c);
    }
    return out;
}

std::size_t copy_errors(std::u32string_view sent, std::u32string_view received) {
    const std::u32string a = normalise_copy(sent), b = normalise_copy(received);
    // Edit distance with two rows: row[j] is the cost of turning the part of a handled so far into
    // the first j characters of b. Missing, extra and wrong characters cost 1 each, so "CQ" copied
    // as "CK" gives 1.
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(row, next);
    }
    return row[b.size()];
}

double char_error_rate(std::u32string_view sent, std::u32string_view received) {
    // Divides by the normalised length, the same form in which errors are counted. Extra
    // characters can push the rate above 1: "A" received as "ABC" gives 2. An empty sent text
    // gives 0 whatever was received.
    const std::size_t n = normalise_copy(sent).size();
    return n == 0 ? 0.0 : static_cast<double>(copy_errors(sent, received)) / static_cast<double>(n);
}

} // namespace telvik
