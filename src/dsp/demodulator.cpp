#include "dsp/demodulator.h"

#include "dsp/sample_rate.h"
#include "dsp/tuning_limits.h"

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

constexpr double RATE = SAMPLE_HZ / 2.0; // after decimation by two
constexpr double LOWPASS_CUTOFF = 2600.0;
constexpr std::size_t LOWPASS_TAPS = 31;
// 1 / (0.15 s x 5512.5 Hz): the quality average has a 150 ms time constant.
constexpr double QUALITY_K = 0.0012093726379440665;

// Clamp that also pins a NaN to the lower bound instead of letting it through.
double clamp_to(double x, double lo, double hi) {
    return std::fmin(std::fmax(x, lo), hi);
}

// At most 5513 (smooth_fc at or below 1 Hz, or NaN, counts as 1 Hz).
std::size_t envelope_length(double smooth_fc) {
    return static_cast<std::size_t>(std::floor(RATE / std::fmax(smooth_fc, 1.0) + 0.5));
}

// Band-pass length: at least 8 taps; at most 4096 (0.74 s at this rate, far beyond any useful
// filter) so that a mistyped settings file cannot demand gigabytes at start-up.
constexpr std::size_t MIN_BPF_TAPS = 8, MAX_BPF_TAPS = 4096;

double vote_or_disc(double vote_sum, std::uint32_t vote_count, double disc) {
    return vote_count > 0 ? vote_sum / static_cast<double>(vote_count) : disc;
}

} // namespace

Demodulator::Demodulator(const DemodSettings &s)
    : lp(lowpass_taps(LOWPASS_TAPS, LOWPASS_CUTOFF / RATE)), bandpass({1.0}), mark_env(1),
      space_env(1) {
    apply(s);
}

void Demodulator::apply(const DemodSettings &s) {
    const double mark = clamp_to(s.mark, LOWEST_MARK_HZ, HIGHEST_MARK_HZ);
    const double shift = clamp_to(s.shift, LOWEST_SHIFT_HZ, HIGHEST_SPACE_HZ - mark);

    double f_mark = mark, f_space = mark + shift;
    if (s.reverse)
        std::swap(f_mark, f_space);
    mark_filter.design(f_mark, s.iir_bw, RATE);
    space_filter.design(f_space, s.iir_bw, RATE);

    const std::size_t n = envelope_length(s.smooth_fc);
    if (n != mark_env.buffer.size()) {
        mark_env = MovingAverage(n);
        space_env = MovingAverage(n);
    }

    if (s.baud >= 1.0)
        samples_per_bit = RATE / s.baud;
    atc_k = 1.0 / (std::fmax(s.atc_time, 0.5) * samples_per_bit);

    const double lo = std::fmax(mark - s.bpf_width / 2.0, 50.0);
    const double hi = std::fmin(mark + shift + s.bpf_width / 2.0, 2746.25);
    const std::size_t taps = std::clamp(s.bpf_taps, MIN_BPF_TAPS, MAX_BPF_TAPS);
    bandpass = Fir(bandpass_taps(taps, lo, hi, RATE));

    settings = s;
    settings.mark = mark;
    settings.shift = shift;
}

double Demodulator::squelch_level() const {
    return std::clamp((quality - 0.12) / 0.3 * 1000.0, 0.0, 1200.0);
}

bool Demodulator::squelch_open() const {
    return squelch_level() >= settings.squelch;
}

// The steps of one sample at the decimated rate, in the order `process` runs them. Each reads
// and updates the receiver's state (all of it public) and nothing else.
namespace {

// AGC: fast attack, slow decay, then the optional limiter. Returns the levelled sample.
double level(Demodulator &dm, double y) {
    const double a = std::fabs(y);
    // Indexed rather than branched on: the comparison follows the waveform and would mispredict.
    static constexpr double AGC_K[2] = {0.0005, 0.05};
    dm.agc_level += (a - dm.agc_level) * AGC_K[a > dm.agc_level];
    if (!(dm.agc_level >= 1e-6)) // also pulls a NaN back into range
        dm.agc_level = 1e-6;
    y /= dm.agc_level;
    if (dm.settings.limiter)
        y = std::clamp(y, -1.5, 1.5);
    return y;
}

// The two tone filters and their envelopes: +1 for Mark alone, -1 for Space alone.
double tone_balance(Demodulator &dm, double y) {
    const double m = dm.mark_filter.step(y);
    const double s = dm.space_filter.step(y);
    dm.mark_out = static_cast<float>(m);
    dm.space_out = static_cast<float>(s);

    dm.mark_env.push(std::fabs(m));
    dm.space_env.push(std::fabs(s));
    const double env_m = dm.mark_env.mean();
    const double env_s = dm.space_env.mean();
    return (env_m - env_s) / (env_m + env_s + 1e-9);
}

// ATC: the threshold sits midway between the tracked Mark and Space levels, so a tone that
// fades (or a receive filter that favours one tone) does not bias the decisions. Sets `disc`,
// the balance against the threshold, and the quality that drives the squelch.
void track_threshold(Demodulator &dm, double d) {
    if (dm.settings.atc) {
        if (d > dm.threshold)
            dm.mark_level += dm.atc_k * (d - dm.mark_level);
        else
            dm.space_level += dm.atc_k * (d - dm.space_level);
        dm.mark_level = std::clamp(dm.mark_level, 0.05, 1.0);
        dm.space_level = std::clamp(dm.space_level, -1.0, -0.05);
        dm.threshold = (dm.mark_level + dm.space_level) / 2.0;
    } else {
        dm.threshold = 0.0;
    }
    dm.disc = d - dm.threshold;
    const double a_disc = std::fabs(dm.disc);
    dm.quality += ((a_disc < 1.0 ? a_disc : 1.0) - dm.quality) * QUALITY_K;
}

// Bit framing on `disc`: a start edge starts the bit timer, each bit is voted over its middle,
// the first stop bit decides. True when a character ends here that is to be printed (its code
// in `bits`).
bool frame(Demodulator &dm) {
    switch (dm.frame_state) {
    case FrameState::WaitMark:
        if (dm.disc > 0.0)
            dm.frame_state = FrameState::WaitStart;
        break;
    case FrameState::WaitStart:
        if (dm.disc <= 0.0 && dm.prev_disc > 0.0) {
            dm.bit_time = 0.0;
            dm.bit_index = 0;
            dm.vote_sum = 0.0;
            dm.vote_count = 0;
            dm.bits = 0;
            dm.frame_state = FrameState::InChar;
        }
        break;
    case FrameState::InChar: {
        dm.bit_time += 1.0;
        const double p = dm.bit_time / dm.samples_per_bit;
        const double k = std::floor(p);
        const double f = p - k;
        // Anything past the first stop bit is treated alike; capping keeps the conversion defined
        // even for absurd bit lengths.
        const auto index = static_cast<std::size_t>(k < 7.0 ? k : 7.0);
        if (index != dm.bit_index) {
            const double v = vote_or_disc(dm.vote_sum, dm.vote_count, dm.disc);
            if (dm.bit_index == 0 && v > 0.0) {
                dm.frame_state = FrameState::WaitStart; // false start
                break;
            }
            if (dm.bit_index >= 1 && dm.bit_index <= 5 && v > 0.0)
                dm.bits = static_cast<std::uint8_t>(dm.bits | (1u << (dm.bit_index - 1)));
            dm.bit_index = index;
            dm.vote_sum = 0.0;
            dm.vote_count = 0;
        }
        const double lo = dm.settings.majority ? 0.25 : 0.48;
        const double hi = dm.settings.majority ? 0.75 : 0.52;
        if (f >= lo && f <= hi) {
            dm.vote_sum += std::signbit(dm.disc) ? -1.0 : 1.0;
            ++dm.vote_count;
        }
        // Decide in the middle of the first stop bit. Past it (only at bit lengths under two
        // samples, where that half bit can be stepped over) decide at once so the timer never
        // runs on for ever.
        if ((index == 6 && f >= 0.5) || index > 6) {
            const double v = vote_or_disc(dm.vote_sum, dm.vote_count, dm.disc);
            if (v > 0.0 || dm.settings.ignore_frame_error) {
                dm.frame_state = v > 0.0 ? FrameState::WaitStart : FrameState::WaitMark;
                return dm.squelch_open();
            }
            ++dm.frame_errors;
            dm.frame_state = FrameState::WaitMark;
        }
        break;
    }
    }
    return false;
}

} // namespace

void Demodulator::process(double x, std::u32string &out) {
    // A NaN or infinite sample (a damaged float WAV file) would poison every filter state for
    // good, since nothing here is ever reset; it is heard as silence instead.
    lp.write(std::isfinite(x) ? x : 0.0);
    const bool skip = skip_next;
    skip_next = !skip_next;
    if (skip)
        return;

    double y = lp.output();
    if (settings.bpf)
        y = bandpass.filter(y);
    track_threshold(*this, tone_balance(*this, level(*this, y)));
    if (frame(*this))
        decode(bits, out);
    prev_disc = disc;
}

void Demodulator::decode(std::uint8_t code, std::u32string &out) {
    const char32_t ch = decode_code(code, figs, codeset, uos);
    if (ch == 0)
        return;
    out.push_back(ch);
    ++char_count;
}

} // namespace telvik
