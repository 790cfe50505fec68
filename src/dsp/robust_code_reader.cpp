// The robust receiver's code reader: the five data bits and the stop bit of a character at its
// start, over the runs of one tone or bit by bit.
#include "dsp/robust_demodulator.h"
#include "dsp/robust_tuning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

using namespace robust_tuning;

void RobustDemodulator::emit(std::int64_t s, bool framed, std::u32string &out) {
    bool stop_mark = false;
    const std::uint8_t code = read_code(s, framed, stop_mark);

    if (stop_mark || settings.ignore_frame_error)
        hold(s, code, framed, presence_db(s, code), out);
    else
        ++frame_errors;
}

RobustDemodulator::ToneLevels RobustDemodulator::tone_levels() const {
    const double mark = std::fmax(mark_.on_power[0] - mark_.off_power[0], 1e-30);
    const double space = std::fmax(space_.on_power[0] - space_.off_power[0], 1e-30);
    return {mark, space, std::fabs(10.0 * std::log10(mark / space)) < BALANCED_DB};
}

bool RobustDemodulator::reads_mark(const ToneLevels &levels, std::size_t i, int set) const {
    return levels.balanced ? hist_[i].pow_mark / levels.mark > hist_[i].pow_space / levels.space
                           : hist_[i].ll_mark[set] > hist_[i].ll_space[set];
}

std::uint8_t RobustDemodulator::read_code(std::int64_t s, bool framed, bool &stop_mark) const {
    const auto at = [&](int b) { return static_cast<std::size_t>(s + offsets_[b]) & hist_mask_; };
    const int set =
        frame_score(s, 1) + frame_common(s, 1) > frame_score(s, 0) + frame_common(s, 0) ? 1 : 0;
    const ToneLevels lv = tone_levels();
    // Bit by bit: with tones of about equal strength the comparison of the two powers, each
    // over its tone's slowly tracked level (a fade that takes both tones down together does not
    // move it, where the likelihoods would follow a level tracked a bit late); else the
    // likelihoods of the speed that explains the character better.
    const auto mark_at = [&](int b) { return reads_mark(lv, at(b), set); };
    std::uint8_t code = 0;
    std::uint8_t by_bits = 0;
    for (int b = 1; b <= 5; ++b)
        if (mark_at(b))
            by_bits = static_cast<std::uint8_t>(by_bits | (1u << (b - 1)));
    // Far above the noise the runs add nothing, and a fade of the whole signal turns its phase
    // within a character: each bit is read alone there.
    if (presence_db(s, by_bits) > ALONE_ABOVE_DB) {
        code = by_bits;
    } else if (phase_holds(s)) {
        double amp[2];
        code = coherent_code(s, true, amp);
        // Tones of about equal strength that the slow trackers still describe (no fade): the
        // tracked levels weigh the runs better than the character's own estimate.
        const auto off_db = [](double a, double level) {
            return std::fabs(10.0 * std::log10(a * a / level));
        };
        if (lv.balanced && off_db(amp[1], lv.mark) < LEVELS_HOLD_DB &&
            off_db(amp[0], lv.space) < LEVELS_HOLD_DB)
            code = coherent_code(s, false, nullptr);
    } else {
        for (int b = 1; b <= 5; ++b)
            if (mark_at(b))
                code = static_cast<std::uint8_t>(code | (1u << (b - 1)));
    }
    stop_mark = framed || mark_at(6);
    return code;
}

std::int64_t RobustDemodulator::retime(std::int64_t s, std::int64_t next) const {
    const ToneLevels lv = tone_levels();
    // How clearly each bit reads as one tone, the start bit as Space and the stop bit as Mark,
    // the powers over their tones' levels.
    const auto fit = [&](std::int64_t t) {
        double sum = 0.0;
        for (int b = 0; b < 7; ++b) {
            const auto i = static_cast<std::size_t>(t + offsets_[b]) & hist_mask_;
            const double d = hist_[i].pow_mark / lv.mark - hist_[i].pow_space / lv.space;
            sum += b == 0 ? -d : b == 6 ? d : std::fabs(d);
        }
        return sum;
    };
    // The first characters of a run (LTRS after steady Mark has a single Space bit) say
    // little about where they are: they are put back to back with the next one, on the spacing
    // the transmitter keys, where they fit best within the lattice's slack.
    const std::int64_t on_lattice = next - lattice_[likeliest_spacing()];
    if (std::abs(s - on_lattice) > std::lround(RETIME_BITS * bit_))
        return s;
    std::int64_t best = on_lattice;
    double best_fit = fit(on_lattice);
    for (std::int64_t t = on_lattice - TRELLIS_SLACK; t <= on_lattice + TRELLIS_SLACK; ++t) {
        const double f = fit(t);
        if (f > best_fit) {
            best_fit = f;
            best = t;
        }
    }
    return best;
}

double RobustDemodulator::presence_db(std::int64_t s, std::uint8_t code) const {
    // The power of the tone keyed in each bit over the power of the other one, summed over the
    // character as decided (stop bit Mark): noise alone reads about 4.5 dB, a -8 dB signal 9.5.
    const unsigned bits = (static_cast<unsigned>(code) << 1) | (1u << 6);
    double on = 0.0, off = 0.0;
    for (int b = 0; b < 7; ++b) {
        const auto i = static_cast<std::size_t>(s + offsets_[b]) & hist_mask_;
        const bool mark = ((bits >> b) & 1u) != 0;
        on += mark ? hist_[i].pow_mark : hist_[i].pow_space;
        off += mark ? hist_[i].pow_space : hist_[i].pow_mark;
    }
    return 10.0 * std::log10(std::fmax(on, 1e-300) / std::fmax(off, 1e-300));
}

bool RobustDemodulator::phase_holds(std::int64_t start) const {
    // The turn is steady (the products of neighbouring bits agree) and small (the tone within
    // a few hertz of its filter), and nobody retuned the filters during the character.
    for (const Tone *t : {&mark_, &space_})
        if (!(std::abs(t->turn) > STEADY_TURN * t->turn_mag) ||
            std::fabs(std::arg(t->turn)) > MAX_TURN_RAD)
            return false;
    return start > retuned_at_ && turn_chars_ >= TURN_CHARS;
}

std::uint8_t RobustDemodulator::coherent_code(std::int64_t s, bool own_levels, double *amp) const {
    // A tone off its filter by a little turns from bit to bit: that turn, learnt from the
    // characters before, is taken out first.
    std::complex<double> m[7], sp[7];
    const std::complex<double> turn_m = std::conj(mark_.turn) / std::abs(mark_.turn);
    const std::complex<double> turn_s = std::conj(space_.turn) / std::abs(space_.turn);
    std::complex<double> rm{1.0, 0.0}, rs{1.0, 0.0};
    for (int b = 0; b < 7; ++b) {
        const auto i = static_cast<std::size_t>(s + offsets_[b]) & hist_mask_;
        m[b] = sum_mark_[i] * rm;
        sp[b] = sum_space_[i] * rs;
        rm *= turn_m;
        rs *= turn_s;
    }
    double best = -1e300;
    std::uint8_t code = 0;
    for (unsigned c = 0; c < 32; ++c) {
        // Start bit Space, the five data bits, stop bit Mark; each run of one tone is one
        // longer filter, since a keyed tone keeps its phase from bit to bit.
        const unsigned bits = (c << 1) | (1u << 6);
        double ll = 0.0;
        double mag[2] = {0.0, 0.0}, len[2] = {0.0, 0.0}; // Space, Mark
        for (int b = 0; b < 7;) {
            const bool mark = ((bits >> b) & 1u) != 0;
            std::complex<double> z{0.0, 0.0};
            int r = 0;
            for (; b < 7 && (((bits >> b) & 1u) != 0) == mark; ++b, ++r)
                z += mark ? m[b] : sp[b];
            const Tone &t = mark ? mark_ : space_;
            mag[mark] += std::abs(z);
            len[mark] += r;
            // r bits of amplitude A in one sum: L = ln I0(2 A |z| / noise) - r A^2 / noise.
            if (!own_levels)
                ll += log_bessel_i0(t.gain[0] * std::abs(z)) - r * t.bias[0];
        }
        // Each tone's amplitude taken as this character's own best estimate (the mean run
        // magnitude per bit): the likelihood at high SNR is then (sum |z|)^2 / (bits x noise).
        if (own_levels)
            ll = mag[1] * mag[1] * mark_.inv_noise[0] / len[1] +
                 mag[0] * mag[0] * space_.inv_noise[0] / len[0];
        if (ll > best) {
            best = ll;
            code = static_cast<std::uint8_t>(c);
            if (amp) {
                amp[0] = mag[0] / len[0];
                amp[1] = mag[1] / len[1];
            }
        }
    }
    return code;
}

void RobustDemodulator::learn_turn(std::int64_t s, std::uint8_t code) {
    // Each tone's turn per bit, from the pairs of neighbouring bits it keyed.
    const unsigned bits = (static_cast<unsigned>(code) << 1) | (1u << 6);
    std::complex<double> turn[2] = {};
    double mag[2] = {0.0, 0.0};
    for (int b = 0; b + 1 < 7; ++b) {
        const bool mark = ((bits >> b) & 1u) != 0;
        if (mark != (((bits >> (b + 1)) & 1u) != 0))
            continue;
        const std::vector<std::complex<double>> &h = mark ? sum_mark_ : sum_space_;
        const std::complex<double> p =
            h[static_cast<std::size_t>(s + offsets_[b + 1]) & hist_mask_] *
            std::conj(h[static_cast<std::size_t>(s + offsets_[b]) & hist_mask_]);
        turn[mark] += p;
        mag[mark] += std::abs(p);
    }
    ++turn_chars_;
    for (const int k : {0, 1}) {
        Tone &t = k == 1 ? mark_ : space_;
        t.turn += TURN_K * (turn[k] - t.turn);
        t.turn_mag += TURN_K * (mag[k] - t.turn_mag);
    }
}

} // namespace telvik
