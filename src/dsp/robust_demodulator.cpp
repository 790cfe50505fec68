// The robust receiver.
//
// Front end, at the input rate of 11025 Hz: each tone (Mark, Space; swapped by `reverse`) is
// mixed to 0 Hz by a complex oscillator and summed over exactly one bit length (a boxcar of
// round(11025 / baud) samples). That running sum is the matched filter of a keyed tone: at the
// end of a bit it holds the tone's complex amplitude over the whole bit, with the least noise
// any linear filter can leave there. The sums are recomputed exactly once per window, so
// rounding never accumulates.
//
// Every other input sample (the decision rate, 5512.5 Hz) the two filter powers |M|^2 and |S|^2
// (input units squared) become log-likelihoods against noise alone: for a tone of amplitude A
// in noise of per-component variance sigma^2, a filter magnitude a gives
//     L(a) = ln I0(a A / sigma^2) - A^2 / (2 sigma^2),
// the Rice over the Rayleigh density. A and sigma are tracked for each tone separately from
// its own power while keyed and while not keyed, decision-directed at the seven decision
// points of every character, so a tone that fades, or arrives 20 dB under the other, is weighed
// by what it really carries: a dead tone contributes nothing and the decision rests on the
// other one, as an on-off receiver. Two sets of amplitudes run side by side on the same
// filters: one tracks slowly (a 50-bit memory, best in steady noise), one bit by bit (the last
// keyed bit, for fading); the noise is tracked slowly in both. Each character uses the set
// whose amplitudes explain it better (the larger likelihood).
//
// Where the characters start: a character is seven bit decisions at fixed distances after its
// start edge; for each candidate start (every decision sample) its log-likelihood against noise
// is L_space(start bit) + sum of max(L_mark, L_space) over the five data bits + L_mark(stop),
// plus the noise densities of the magnitudes, which differ from start to start. A trellis over
// the starts keeps, for every candidate, the best path of earlier characters ending in it: the
// one before back to back (7, 7.5 or 8 bits earlier, 1, 1.5 or 2 stop bits, within 4 decision
// samples; a spacing not seen lately costs 5, each sample off the lattice 0.1) or after a pause
// of 8.25 bits or more (costs 50). Far above the noise a likelihood says that a character is
// there more than where, so the trellis adds it compressed, 10 ln(1 + L / 10), and, compressed
// alike, what its start bit says for Mark when it reads Mark (steady Mark fits six bits of seven).
// A start is delivered once it is 16 bits old on the best path so far (a line of text then
// shows about a third of a second late), so a fade or a noise burst that hides one character's
// edges no longer moves the clock for the next ones. A start the likelihoods do not carry on
// their own, or whose start bit reads Mark (a fade), is a character only between two that
// they do, at most three in a row; a
// character followed on the lattice by the next one is taken even when its stop bit reads Space
// (the next start says the stop bit was there). At the end of a file `finish` delivers what
// still waits. Beside the trellis a greedy search (the best start within 0.75 bit of its
// neighbours, with a bonus near the lattice) decides at once, for the trackers and the squelch.
//
// The data bits: a keyed tone keeps its phase from one bit to the next (the signal is keyed
// phase-continuously and the filter's oscillator runs on), so each run of equal bits is summed
// as one longer filter, r bits of amplitude A giving L = ln I0(2 A |z| / noise) - r A^2 / noise
// with noise = 2 sigma^2, and the 32 codes are compared on those sums. A tone a little off its
// filter turns from bit to bit: that turn is learnt per tone over about ten characters (the
// products of neighbouring equal bits), counts from the fourth character on, is forgotten when
// the filters are retuned, and is taken out first. With tones within 10 dB of each
// other whose amplitudes in this character are within 5 dB of the slow trackers, the tracked
// amplitudes weigh the runs; otherwise (a fade) each tone's amplitude is this character's own
// estimate, the likelihood then (sum of |z| over its runs)^2 / (its bits x noise). While the turn
// is not steady, over half a radian per bit (a tone more than 3.6 Hz off at 45.45 baud), or the
// tones were retuned during the character (AFC), the bits are read one by one: with tones within
// 10 dB the comparison of the two powers over their tones' slow levels, which a common fade does
// not move, otherwise the likelihoods. The stop bit is always read that way. A Space stop bit
// not vouched for by the next start is a frame error as in `Demodulator`.
//
// The search starts once the filters have filled (8 bits); before the first character, and
// again after a pause of two character lengths, the trackers stand on what the filters hold
// (the stronger as a keyed tone, the weaker as the noise); the first character then seeds them
// with the means of its bits.
//
// Squelch: the tracked per-bit signal-to-noise ratio of the two tones (dB), smoothed over the
// characters, on the 0..1200 scale at SQUELCH_PER_DB per dB above SQUELCH_ZERO_DB; it decays
// when no character has been found for two character lengths. It opens slowly on a weak signal
// (noise must never open it) and at once on a clear one; the last eight characters decoded
// while it was still closed since the last pause are delivered when it opens on them.
//
// Settings used: mark, shift, baud, reverse, squelch, ignore_frame_error, and the decoding
// options; the classic receiver's filter, envelope, ATC, majority and limiter settings have no
// meaning here. Memory is allocated only when the bit length changes; per input sample the
// work is two complex multiply-adds per tone, per decision sample four logarithms, two
// seven-term sums and 27 trellis steps, per character 32 codes.
#include "dsp/robust_demodulator.h"

#include "dsp/sample_rate.h"
#include "dsp/tuning_limits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double INPUT_RATE = SAMPLE_HZ;
constexpr double DECISION_RATE = INPUT_RATE / 2.0;
// Decision-directed tracking: each bit moves a tone's keyed or unkeyed power by this share.
constexpr double TRACK_K[2] = {0.02, 1.0};
constexpr double NOISE_K = 0.02;
// A power far under the noise estimate (a chance of 1 in 1000 for real noise) means the noise
// fell, after a burst of interference: it is followed fast then, so the receiver is not left
// deaf for long.
constexpr double NOISE_FALL = 1e-3, NOISE_FALL_K = 0.5;
// A tone's amplitude is never taken below this per-bit signal-to-noise ratio (linear), so a
// receiver that has heard nothing yet still compares the two filters.
constexpr double MIN_TONE_SNR = 1.0;
// Input samples beyond this magnitude are clipped: nothing real is that loud, and it keeps the
// powers far from overflow.
constexpr double MAX_INPUT = 1e6;
constexpr double SEARCH_HOLD_BITS = 0.75; // a start must beat its neighbours this far ahead
constexpr double NEXT_START_BITS = 6.75;  // the earliest next start after one
constexpr double LATTICE_BITS[3] = {7.0, 7.5, 8.0}; // start-to-start of back-to-back characters
constexpr double LATTICE_CATCH_BITS = 0.2;
constexpr double LATTICE_BONUS = 10.0;
constexpr double LATTICE_TAPER_BITS = 0.25;
constexpr double LATTICE_MEMORY = 0.9;
constexpr double COMMON_W = 0.25;
constexpr int MAX_FLYWHEEL = 3;
constexpr int ANCHOR_CHARS = 4; // how many characters the last on-lattice start still counts
// The lattice bonus grows with the character's likelihood, so it still counts at high SNR.
constexpr double LATTICE_BONUS_SHARE = 0.01;
constexpr double RESEED_BITS = 16.0;
// The lattice counts in full only after this many characters: a first start taken a bit off
// (a weak start bit, trackers still guessing) must not hold the clock there.
constexpr double LOCK_CHARS = 20.0;
constexpr double BALANCED_DB = 10.0; // tones within this of each other count as equal
constexpr double WARM_UP_BITS = 8.0;
constexpr double GUESS_K = 0.002;    // per decision sample, before the first character
constexpr double LATTICE_PULL = 0.7; // share of the way onto the lattice
constexpr double QUALITY_K = 0.1;
constexpr double CLEAR_SIGNAL_DB = 15.0, CLEAR_QUALITY_K = 0.5; // per character
constexpr double SQUELCH_ZERO_DB = 0.0, SQUELCH_PER_DB = 90.0;
constexpr double QUALITY_DECAY_DB = 0.002; // per decision sample without a character
// The start trellis: log-likelihood costs of a start off the lattice by a decision sample,
// of a pause before a character, and of a spacing seen seldom lately; the weight of a start bit
// that reads Mark, and the likelihood above which a character's score is compressed.
constexpr int TRELLIS_SLACK = 4; // decision samples either side of a lattice point
constexpr double SLACK_COST = 0.1;
constexpr double GAP_COST = 50.0;
constexpr double RARE_SPACING_COST = 5.0;
constexpr double START_W = 1.0;
constexpr double SCORE_KNEE = 10.0;
constexpr double GAP_BITS = 8.25;   // the shortest pause, start to start
constexpr double DELAY_BITS = 16.0; // a start is delivered this long after it
// Runs of one tone decided as one filter: each tone's turn per bit is learnt over about ten
// characters; the runs are used while it is steady and under half a radian per bit (a tone
// within 3.6 Hz of its filter at 45.45 baud), and the tracked levels weigh them while the
// character's own amplitudes are within this of them.
constexpr double TURN_K = 0.1;
constexpr double STEADY_TURN = 0.5;
constexpr double MAX_TURN_RAD = 0.5;
constexpr double LEVELS_HOLD_DB = 5.0;
constexpr int TURN_CHARS = 4; // characters the turn is learnt over before it counts

// ln I0(x) for x >= 0: the polynomial of Abramowitz and Stegun 9.8.1 below 3.75, the first
// terms of the asymptotic series above (within 1e-3 there, far finer than the decisions need).
double log_bessel_i0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    return x - 0.5 * std::log(2.0 * std::numbers::pi * x) + 1.0 / (8.0 * x);
}

double clamp_to(double x, double lo, double hi) {
    return std::fmin(std::fmax(x, lo), hi);
}

} // namespace

RobustDemodulator::RobustDemodulator(const DemodSettings &s) {
    apply(s);
}

void RobustDemodulator::tune(Tone &tone, double f) const {
    tone.rotation = std::polar(1.0, -2.0 * std::numbers::pi * f / INPUT_RATE);
}

void RobustDemodulator::apply(const DemodSettings &s) {
    const double mark = clamp_to(s.mark, LOWEST_MARK_HZ, HIGHEST_MARK_HZ);
    const double shift = clamp_to(s.shift, LOWEST_SHIFT_HZ, HIGHEST_SPACE_HZ - mark);
    double f_mark = mark, f_space = mark + shift;
    if (s.reverse)
        std::swap(f_mark, f_space);
    const auto rotation = mark_.rotation;
    tune(mark_, f_mark);
    tune(space_, f_space);
    if (mark_.rotation != rotation) {
        // The filters' phase no longer runs on from bit to bit, and the turn learnt is another
        // tone's now.
        retuned_at_ = n_;
        turn_chars_ = 0;
        for (Tone *t : {&mark_, &space_}) {
            t->turn = {0.0, 0.0};
            t->turn_mag = 0.0;
        }
    }

    if (s.baud >= 1.0 && !(s.baud == settings.baud && !mark_.ring.empty())) {
        const double baud = std::fmin(s.baud, DECISION_RATE / 8.0);
        window_ = static_cast<std::size_t>(std::max(std::lround(INPUT_RATE / baud), 1L));
        for (Tone *t : {&mark_, &space_}) {
            t->ring.assign(window_, {0.0, 0.0});
            t->sum = {0.0, 0.0};
        }
        ring_pos_ = 0;
        bit_ = DECISION_RATE / baud;
        for (int b = 0; b < 7; ++b)
            offsets_[b] = std::lround((b + 1) * bit_);
        hold_ = std::max(std::lround(SEARCH_HOLD_BITS * bit_), 1L);
        lead_ = std::max(std::lround(NEXT_START_BITS * bit_), 1L);
        const auto size = std::bit_ceil(
            static_cast<std::size_t>((DELAY_BITS + 3.0 * GAP_BITS + 8.0) * bit_) + 16);
        for (auto *h :
             {&ll_mark_[0], &ll_space_[0], &ll_mark_[1], &ll_space_[1], &common_[0], &common_[1],
              &pow_mark_, &pow_space_, &path_score_, &frame_fit_, &frame_rank_})
            h->assign(size, 0.0);
        path_back_.assign(size, -1);
        sum_mark_.assign(size, {0.0, 0.0});
        sum_space_.assign(size, {0.0, 0.0});
        hist_mask_ = size - 1;
        for (int l = 0; l < 3; ++l)
            lattice_[l] = std::lround(LATTICE_BITS[l] * bit_);
        gap_ = std::lround(GAP_BITS * bit_);
        delay_ = std::lround(DELAY_BITS * bit_);
        n_ = 0;
        hunt_from_ = std::lround(WARM_UP_BITS * bit_); // the filters and the guesses fill first
        best_ = {};
        last_start_ = -1e18;
        anchor_ = -1e18;
        locked_chars_ = 0;
        trellis_from_ = hunt_from_;
        weigh_spacings();
        gap_best_ = 0.0;
        gap_best_at_ = -1;
        front_ = -1e300;
        front_at_ = -1;
        emitted_ = -1;
        emit_flywheel_ = 0;
    } else if (mark_.ring.empty()) {
        // No usable speed yet: work as at the RTTY speed.
        DemodSettings d = s;
        d.baud = RTTY_BAUD;
        apply(d);
        settings.baud = s.baud;
        return;
    }
    settings = s;
    settings.mark = mark;
    settings.shift = shift;
}

double RobustDemodulator::squelch_level() const {
    return std::clamp((quality_db_ - SQUELCH_ZERO_DB) * SQUELCH_PER_DB, 0.0, 1200.0);
}

bool RobustDemodulator::squelch_open() const {
    return squelch_level() >= settings.squelch;
}

void RobustDemodulator::mix(Tone &tone, double x) {
    const std::complex<double> v = x * tone.phasor;
    std::complex<double> &slot = tone.ring[ring_pos_];
    tone.sum += v - slot;
    slot = v;
    tone.phasor *= tone.rotation;
}

void RobustDemodulator::process(double x, std::u32string &out) {
    x = std::isfinite(x) ? clamp_to(x, -MAX_INPUT, MAX_INPUT) : 0.0;
    mix(mark_, x);
    mix(space_, x);
    if (++ring_pos_ == window_) {
        ring_pos_ = 0;
        for (Tone *t : {&mark_, &space_}) {
            std::complex<double> sum{0.0, 0.0};
            for (const auto &v : t->ring)
                sum += v;
            t->sum = sum;
            t->phasor /= std::abs(t->phasor);
        }
    }
    odd_ = !odd_;
    if (odd_)
        on_decision_sample(out);
}

void RobustDemodulator::Tone::level() {
    for (int set = 0; set < 2; ++set) {
        const double noise = std::max(std::max(off_power[set], 1e-6 * on_power[set]), 1e-30);
        const double amp2 = std::max(on_power[set] - off_power[set], MIN_TONE_SNR * noise);
        // noise = 2 sigma^2: L = ln I0(2 a A / noise) - A^2 / noise.
        gain[set] = 2.0 * std::sqrt(amp2) / noise;
        bias[set] = amp2 / noise;
        inv_noise[set] = 1.0 / noise;
    }
}

double RobustDemodulator::loglik(double power, const Tone &tone, int set) {
    return log_bessel_i0(tone.gain[set] * std::sqrt(power)) - tone.bias[set];
}

void RobustDemodulator::on_decision_sample(std::u32string &out) {
    const double pm = std::norm(mark_.sum), ps = std::norm(space_.sum);
    const std::size_t i = static_cast<std::size_t>(n_) & hist_mask_;
    pow_mark_[i] = pm;
    pow_space_[i] = ps;
    sum_mark_[i] = mark_.sum;
    sum_space_[i] = space_.sum;
    // Nothing decoded for a while (a pause, another station, a burst that upset the trackers):
    // start again from what the filters hold now, as at the beginning.
    if (learned_ && n_ - last_commit_ > static_cast<std::int64_t>(RESEED_BITS * bit_)) {
        learned_ = false;
        locked_chars_ = 0;
        held_count_ = 0; // a pause: what waited belonged to something else
        guess_on_ = std::fmax(pm, ps);
        guess_off_ = std::fmin(pm, ps);
    }
    if (!learned_) {
        // Until the first character: the stronger filter stands for a keyed tone, the weaker
        // for the noise, so the first start is judged against something real.
        guess_on_ += GUESS_K * (std::fmax(pm, ps) - guess_on_);
        guess_off_ += GUESS_K * (std::fmin(pm, ps) - guess_off_);
        for (Tone *t : {&mark_, &space_})
            for (int set = 0; set < 2; ++set) {
                t->on_power[set] = guess_on_;
                t->off_power[set] = guess_off_;
            }
        mark_.level();
        space_.level();
    }
    const double log_mags = 0.5 * std::log(pm * ps + 1e-300);
    for (int set = 0; set < 2; ++set) {
        ll_mark_[set][i] = loglik(pm, mark_, set);
        ll_space_[set][i] = loglik(ps, space_, set);
        common_[set][i] =
            COMMON_W * (log_mags - pm * mark_.inv_noise[set] - ps * space_.inv_noise[set]);
    }

    const double am = std::sqrt(pm / std::fmax(mark_.on_power[0], 1e-30));
    const double as = std::sqrt(ps / std::fmax(space_.on_power[0], 1e-30));
    disc = (am - as) / (am + as + 1e-12);
    const double scale =
        1.0 / std::sqrt(std::fmax(std::fmax(mark_.on_power[0], space_.on_power[0]), 1e-30));
    mark_out = static_cast<float>(std::real(mark_.sum * std::conj(mark_.phasor)) * scale);
    space_out = static_cast<float>(std::real(space_.sum * std::conj(space_.phasor)) * scale);

    const std::int64_t start = n_ - offsets_[6];
    ++n_;
    if (n_ - last_commit_ > static_cast<std::int64_t>(16.0 * bit_))
        quality_db_ = std::fmax(quality_db_ - QUALITY_DECAY_DB, 0.0);
    if (start < trellis_from_ || start < 0)
        return;
    const double s0 = frame_score(start, 0), s1 = frame_score(start, 1);
    const double ranked = std::max(s0 + frame_common(start, 0), s1 + frame_common(start, 1));
    // Steady Mark fits a character against noise (six of its seven bits are Mark): what a
    // start bit that reads Mark says for Mark is counted against it.
    const auto first = static_cast<std::size_t>(start + offsets_[0]) & hist_mask_;
    const double idle = std::min(0.0, std::max(ll_space_[0][first] - ll_mark_[0][first],
                                               ll_space_[1][first] - ll_mark_[1][first]));
    const std::size_t j = static_cast<std::size_t>(start) & hist_mask_;
    frame_fit_[j] = std::max(s0, s1);
    frame_rank_[j] = ranked;
    extend_trellis(start, ranked, idle);
    if ((start & 7) == 0)
        emit_decided(start, out, false);
    if (start < hunt_from_)
        return;
    consider(start);
    // Flywheel: a locked receiver that finds no convincing start where the next character is
    // due (a fade) takes it there anyway, for a few characters at most.
    if (best_.start < 0 && flywheel_ < MAX_FLYWHEEL && last_start_ > -1e17) {
        const auto due = std::llround(last_start_ + LATTICE_BITS[likeliest_spacing()] * bit_);
        if (due >= hunt_from_ && start >= due + hold_) {
            best_ = {due, 0.0};
            ++flywheel_;
            commit();
            return;
        }
    }
    if (best_.start >= 0 && start >= best_.start + hold_) {
        flywheel_ = 0;
        commit();
    }
}

void RobustDemodulator::weigh_spacings() {
    double most = 1e-9;
    for (const double w : lattice_weight_)
        most = std::fmax(most, w);
    for (int l = 0; l < 3; ++l)
        rare_cost_[l] = RARE_SPACING_COST * (1.0 - lattice_weight_[l] / most);
}

void RobustDemodulator::extend_trellis(std::int64_t start, double score, double idle) {
    const auto at = [&](std::int64_t t) { return static_cast<std::size_t>(t) & hist_mask_; };
    // The best pause before this start: every path that ended long enough ago.
    const std::int64_t paused = start - gap_;
    if (paused >= trellis_from_ && path_score_[at(paused)] > gap_best_) {
        gap_best_ = path_score_[at(paused)];
        gap_best_at_ = paused;
    }
    double best = gap_best_ - GAP_COST;
    std::int64_t back = gap_best_at_;
    for (int l = 0; l < 3; ++l) {
        const double rare = rare_cost_[l];
        for (int d = -TRELLIS_SLACK; d <= TRELLIS_SLACK; ++d) {
            const std::int64_t p = start - lattice_[l] + d;
            if (p < trellis_from_)
                continue;
            const double v = path_score_[at(p)] - rare - SLACK_COST * std::abs(d);
            if (v > best) {
                best = v;
                back = p;
            }
        }
    }
    // Far above the noise a character's likelihood says that it is there, not that its timing is
    // right to more than it says near the noise: its magnitude is compressed.
    // A start bit that reads Mark counts against the character apart, so a strong character
    // score cannot hide it (steady Mark fits six bits of seven).
    const auto squash = [](double v) {
        return v > 0.0 ? SCORE_KNEE * std::log1p(v / SCORE_KNEE)
                       : -SCORE_KNEE * std::log1p(-v / SCORE_KNEE);
    };
    score = squash(score) + START_W * squash(idle);
    path_score_[at(start)] = best + score;
    path_back_[at(start)] = back;
    if (best + score > front_) { // note: compressed score
        front_ = best + score;
        front_at_ = start;
    }
}

void RobustDemodulator::finish(std::u32string &out) {
    while (emit_decided(n_ - offsets_[6], out, true)) {
    }
}

bool RobustDemodulator::emit_decided(std::int64_t now, std::u32string &out, bool all) {
    const auto at = [&](std::int64_t t) { return static_cast<std::size_t>(t) & hist_mask_; };
    const std::int64_t oldest = now - static_cast<std::int64_t>(hist_mask_) + 2 * gap_;
    // Walk the best path back to the first start not yet delivered, remembering the one after it.
    std::int64_t first = -1, next = -1;
    for (std::int64_t p = front_at_; p > emitted_ + lattice_[0] - gap_ / 8 && p >= oldest;
         p = path_back_[at(p)]) {
        next = first;
        first = p;
        if (p < trellis_from_)
            break;
    }
    if (first < 0 || (!all && first > now - delay_))
        return false;
    emitted_ = first;
    // A start the likelihoods do not carry on their own, or whose start bit reads Mark, is a
    // character only between two that they do (a fade), for a few characters at most.
    const auto carried = [&](std::int64_t t) {
        const std::size_t b = at(t + offsets_[0]);
        return frame_fit_[at(t)] > 0.0 &&
               std::max(ll_space_[0][b] - ll_mark_[0][b], ll_space_[1][b] - ll_mark_[1][b]) > 0.0;
    };
    if (carried(first)) {
        emit_flywheel_ = 0;
    } else if (next < 0 || !carried(next) || ++emit_flywheel_ > MAX_FLYWHEEL) {
        return true;
    }
    // The next character on the lattice right after this one says the stop bit was there.
    bool framed = false;
    for (int l = 0; l < 3 && next >= 0; ++l)
        framed = framed || std::abs(next - first - lattice_[l]) <= TRELLIS_SLACK;
    emit(first, framed, out);
    return true;
}

void RobustDemodulator::consider(std::int64_t start) {
    const std::size_t j = static_cast<std::size_t>(start) & hist_mask_;
    const double fit = frame_fit_[j];
    if (!(fit > 0.0))
        return;
    const double ranked =
        frame_rank_[j] + lattice_bonus(start) * (1.0 + LATTICE_BONUS_SHARE * fit) *
                             std::fmin(1.0, (locked_chars_ + 1) / (LOCK_CHARS + 1));
    if (best_.start < 0 || ranked > best_.score)
        best_ = {start, ranked};
}

int RobustDemodulator::likeliest_spacing() const {
    int l = 0;
    for (int k = 1; k < 3; ++k)
        if (lattice_weight_[k] > lattice_weight_[l])
            l = k;
    return l;
}

double RobustDemodulator::lattice_bonus(std::int64_t start) const {
    double best = 0.0, most = 1e-9;
    for (const double w : lattice_weight_)
        most = std::fmax(most, w);
    for (int l = 0; l < 3; ++l) {
        const double miss =
            std::fabs(static_cast<double>(start) - (last_start_ + LATTICE_BITS[l] * bit_));
        const double taper = 1.0 - miss / (LATTICE_TAPER_BITS * bit_);
        if (taper > 0.0)
            best = std::fmax(best, LATTICE_BONUS * taper * lattice_weight_[l] / most);
    }
    // The lattice of the last character that sat on one, a few characters on: a start taken
    // off it in a fade does not take the bit clock with it.
    const double step = LATTICE_BITS[likeliest_spacing()] * bit_;
    for (int j = 1; j <= ANCHOR_CHARS; ++j) {
        const double miss = std::fabs(static_cast<double>(start) - (anchor_ + j * step));
        const double taper = 1.0 - miss / (LATTICE_TAPER_BITS * bit_);
        if (taper > 0.0)
            best = std::fmax(best, LATTICE_BONUS * taper);
    }
    return best;
}

double RobustDemodulator::frame_common(std::int64_t start, int set) const {
    double sum = 0.0;
    for (int b = 0; b < 7; ++b)
        sum += common_[set][static_cast<std::size_t>(start + offsets_[b]) & hist_mask_];
    return sum;
}

double RobustDemodulator::frame_score(std::int64_t start, int set) const {
    const auto at = [&](int b) {
        return static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
    };
    const std::vector<double> &lm = ll_mark_[set], &ls = ll_space_[set];
    double score = ls[at(0)] + lm[at(6)];
    for (int b = 1; b <= 5; ++b)
        score += std::max(lm[at(b)], ls[at(b)]);
    return score;
}

void RobustDemodulator::commit() {
    const std::int64_t found = best_.start;
    best_ = {};
    double exact = static_cast<double>(found);
    double nearest = LATTICE_CATCH_BITS * bit_;
    int lattice = -1;
    for (int l = 0; l < 3; ++l) {
        const double expected = last_start_ + LATTICE_BITS[l] * bit_;
        const double miss = static_cast<double>(found) - expected;
        if (std::fabs(miss) < nearest) {
            nearest = std::fabs(miss);
            exact = expected + (1.0 - LATTICE_PULL) * miss;
            lattice = l;
        }
    }
    bool on_anchor = lattice >= 0;
    const double step = LATTICE_BITS[likeliest_spacing()] * bit_;
    for (int j = 2; j <= ANCHOR_CHARS && !on_anchor; ++j) {
        const double expected = anchor_ + j * step;
        const double miss = static_cast<double>(found) - expected;
        if (std::fabs(miss) < nearest) {
            exact = expected + (1.0 - LATTICE_PULL) * miss;
            on_anchor = true;
        }
    }
    for (int l = 0; l < 3; ++l)
        lattice_weight_[l] = LATTICE_MEMORY * lattice_weight_[l] + (l == lattice ? 1.0 : 0.0);
    weigh_spacings();
    const std::int64_t s = std::llround(exact);
    const auto at = [&](int b) { return static_cast<std::size_t>(s + offsets_[b]) & hist_mask_; };
    // The tracking speed whose amplitudes explain this character better decides it.
    const int set =
        frame_score(s, 1) + frame_common(s, 1) > frame_score(s, 0) + frame_common(s, 0) ? 1 : 0;
    const std::vector<double> &lm = ll_mark_[set], &ls = ll_space_[set];
    if (!(ls[at(0)] > lm[at(0)])) {
        // The pulled start reads Mark: no character here after all. The candidates passed over
        // while this one led are still in the history: look at them again.
        hunt_from_ = found + 1;
        for (std::int64_t t = hunt_from_; t < n_ - offsets_[6]; ++t)
            consider(t);
        return;
    }
    std::uint8_t code = 0;
    // With tones of about equal strength the data bits are the comparison of the two powers,
    // each over its tone's slowly tracked level: a fade that takes both tones down together
    // does not move it, where the likelihoods would follow a level tracked a bit late.
    const double am2 = std::fmax(mark_.on_power[0] - mark_.off_power[0], 1e-30);
    const double as2 = std::fmax(space_.on_power[0] - space_.off_power[0], 1e-30);
    const bool balanced = std::fabs(10.0 * std::log10(am2 / as2)) < BALANCED_DB;
    const auto mark_at = [&](int b) {
        return balanced ? pow_mark_[at(b)] / am2 > pow_space_[at(b)] / as2 : lm[at(b)] > ls[at(b)];
    };
    for (int b = 1; b <= 5; ++b)
        if (mark_at(b))
            code = static_cast<std::uint8_t>(code | (1u << (b - 1)));
    const bool stop_mark = mark_at(6);
    learn(s, code, stop_mark);
    ++locked_chars_;
    last_start_ = exact;
    last_commit_ = n_;
    hunt_from_ = s + lead_;
    if (on_anchor || exact > anchor_ + ANCHOR_CHARS * step) {
        anchor_ = exact;
    } else {
        // Off the lattice: the next start may still be where the lattice puts it.
        const double due = anchor_ + std::ceil((exact - anchor_) / step + 0.25) * step;
        hunt_from_ =
            std::min<std::int64_t>(hunt_from_, std::llround(due - LATTICE_TAPER_BITS * bit_));
    }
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

void RobustDemodulator::emit(std::int64_t s, bool framed, std::u32string &out) {
    const auto at = [&](int b) { return static_cast<std::size_t>(s + offsets_[b]) & hist_mask_; };
    const int set =
        frame_score(s, 1) + frame_common(s, 1) > frame_score(s, 0) + frame_common(s, 0) ? 1 : 0;
    const std::vector<double> &lm = ll_mark_[set], &ls = ll_space_[set];
    const double am2 = std::fmax(mark_.on_power[0] - mark_.off_power[0], 1e-30);
    const double as2 = std::fmax(space_.on_power[0] - space_.off_power[0], 1e-30);
    const bool balanced = std::fabs(10.0 * std::log10(am2 / as2)) < BALANCED_DB;
    // Bit by bit: with tones of about equal strength the comparison of the two powers, each
    // over its tone's slowly tracked level (a fade that takes both tones down together does not
    // move it, where the likelihoods would follow a level tracked a bit late); else the
    // likelihoods of the speed that explains the character better.
    const auto mark_at = [&](int b) {
        return balanced ? pow_mark_[at(b)] / am2 > pow_space_[at(b)] / as2 : lm[at(b)] > ls[at(b)];
    };
    std::uint8_t code = 0;
    if (phase_holds(s)) {
        double amp[2];
        code = coherent_code(s, true, amp);
        // Tones of about equal strength that the slow trackers still describe (no fade): the
        // tracked levels weigh the runs better than the character's own estimate.
        const auto off_db = [](double a, double level) {
            return std::fabs(10.0 * std::log10(a * a / level));
        };
        if (balanced && off_db(amp[1], am2) < LEVELS_HOLD_DB &&
            off_db(amp[0], as2) < LEVELS_HOLD_DB)
            code = coherent_code(s, false, nullptr);
    } else {
        for (int b = 1; b <= 5; ++b)
            if (mark_at(b))
                code = static_cast<std::uint8_t>(code | (1u << (b - 1)));
    }
    const bool stop_mark = framed || mark_at(6);
    learn_turn(s, code);
    if (stop_mark || settings.ignore_frame_error) {
        if (squelch_open()) {
            // The characters that came while the squelch was still opening on this signal
            // belong to it: they are delivered first.
            for (std::size_t i = 0; i < held_count_; ++i)
                decode(held_[i], out);
            held_count_ = 0;
            decode(code, out);
        } else {
            if (held_count_ == held_.size()) {
                std::copy(held_.begin() + 1, held_.end(), held_.begin());
                --held_count_;
            }
            held_[held_count_++] = code;
        }
    } else {
        ++frame_errors;
    }
}

void RobustDemodulator::learn(std::int64_t start, std::uint8_t code, bool stop_mark) {
    // The first character seeds the trackers with its means, not with its last bits: a bit
    // that caught a transition or a fade would otherwise set a level for many characters.
    double seed_on[2] = {0.0, 0.0}, seed_off[2] = {0.0, 0.0}; // Space, Mark
    int seed_count[2] = {0, 0};
    if (!learned_) {
        for (int b = 0; b < 7; ++b) {
            const std::size_t i = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
            const bool keyed_mark = b == 0   ? false
                                    : b == 6 ? stop_mark
                                             : ((code >> (b - 1)) & 1) != 0;
            const int t = keyed_mark ? 1 : 0;
            seed_on[t] += keyed_mark ? pow_mark_[i] : pow_space_[i];
            seed_off[1 - t] += keyed_mark ? pow_space_[i] : pow_mark_[i];
            ++seed_count[t];
        }
    }
    for (int b = 0; b < 7; ++b) {
        const std::size_t i = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
        const bool keyed_mark = b == 0 ? false : b == 6 ? stop_mark : ((code >> (b - 1)) & 1) != 0;
        Tone &on = keyed_mark ? mark_ : space_;
        Tone &off = keyed_mark ? space_ : mark_;
        double p_on = keyed_mark ? pow_mark_[i] : pow_space_[i];
        double p_off = keyed_mark ? pow_space_[i] : pow_mark_[i];
        if (!learned_) {
            const int t = keyed_mark ? 1 : 0;
            p_on = seed_on[t] / seed_count[t];
            p_off = seed_off[1 - t] / seed_count[t];
        }
        // The first character seeds the trackers instead of creeping up from nothing. The
        // noise is slow at both speeds: it does not fade with the signal.
        for (int set = 0; set < 2; ++set) {
            const double k = TRACK_K[set];
            double &a = on.on_power[set], &n = off.off_power[set];
            a = learned_ ? a + k * (p_on - a) : p_on;
            n = learned_ ? n + (p_off < NOISE_FALL * n ? NOISE_FALL_K : NOISE_K) * (p_off - n)
                         : p_off;
        }
    }
    mark_.level();
    space_.level();
    // A single character is no measure of the signal: the trackers it seeded count from the
    // next one on.
    if (!learned_) {
        learned_ = true;
        return;
    }
    const double noise = std::fmax(mark_.off_power[0] + space_.off_power[0], 1e-30);
    const double signal = std::fmax(mark_.on_power[0] - mark_.off_power[0], 0.0) +
                          std::fmax(space_.on_power[0] - space_.off_power[0], 0.0);
    // Decisions taken on noise alone still find the "keyed" tone stronger than the other, by
    // about the noise power itself: that much is taken off, so noise reads near 0 dB.
    const double snr_db = 10.0 * std::log10(std::fmax(signal / noise - 1.0, 1e-3));
    // Noise alone never reads as high as a good signal: one that does is taken at once, so a
    // clean transmission opens the squelch with its first characters.
    const double k = snr_db > CLEAR_SIGNAL_DB ? CLEAR_QUALITY_K : QUALITY_K;
    quality_db_ += k * (std::fmax(snr_db, 0.0) - quality_db_);
}

void RobustDemodulator::decode(std::uint8_t code, std::u32string &out) {
    const char32_t ch = decode_code(code, figs, codeset, uos);
    if (ch == 0)
        return;
    out.push_back(ch);
    ++char_count;
}

} // namespace telvik
