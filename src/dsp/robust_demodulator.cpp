// The robust receiver.
//
// Its parts, each in its own file (the header groups their fields the same way):
//   tone filters and the likelihood ring   robust_demodulator.cpp (this file)
//   level trackers                         robust_level_trackers.cpp
//   start trellis (and the greedy search)  robust_start_trellis.cpp
//   code reader                            robust_code_reader.cpp
//   search and squelch                     robust_search_squelch.cpp, with tone_search.* (the
//                                          tones' own search) and carrier_canceller.*
//   the numbers they share                 robust_tuning.h
//
// Tone filters, at the input rate of 11025 Hz: each tone (Mark, Space; swapped by `reverse`) is
// mixed to 0 Hz by a complex oscillator and summed over exactly one bit length (a boxcar of
// round(11025 / baud) samples). That running sum is the matched filter of a keyed tone: at the end
// of a bit it holds the tone's complex amplitude over the whole bit, with the least noise any
// linear filter can leave there. The sums are recomputed exactly once per window, so rounding never
// accumulates.
//
// The likelihood ring: every other input sample (the decision rate, 5512.5 Hz) the two filter
// powers |M|^2 and |S|^2 (input units squared) become log-likelihoods against noise alone: for a
// tone of amplitude A in noise of per-component variance sigma^2, a filter magnitude a gives
//     L(a) = ln I0(a A / sigma^2) - A^2 / (2 sigma^2),
// the Rice over the Rayleigh density. The level trackers: A and sigma are tracked for each tone
// separately from its own power while keyed and while not keyed, decision-directed at the seven
// decision points of every character, so a tone that fades, or arrives 20 dB under the other, is
// weighed by what it really carries: a dead tone contributes nothing and the decision rests on the
// other one, as an on-off receiver. Two sets of amplitudes run side by side on the same filters:
// one tracks slowly (a 50-bit memory, best in steady noise), one bit by bit (the last keyed bit,
// for fading); the noise is tracked slowly in both. Each character uses the set whose amplitudes
// explain it better (the larger likelihood).
//
// The start trellis, where the characters start: a character is seven bit decisions at fixed
// distances after its start edge; for each candidate start (every decision sample) its
// log-likelihood against noise is L_space(start bit) + sum of max(L_mark, L_space) over the five
// data bits + L_mark(stop), plus the noise densities of the magnitudes, which differ from start to
// start. A trellis over the starts keeps, for every candidate, the best path of earlier characters
// ending in it: the one before back to back (7, 7.5 or 8 bits earlier, 1, 1.5 or 2 stop bits,
// within 4 decision samples; a spacing not seen lately costs 5, each sample off the lattice 0.1) or
// after a pause of 8.25 bits or more (costs 50). Far above the noise a likelihood says that a
// character is there more than where, so the trellis adds it compressed, 10 ln(1 + L / 10), and,
// compressed alike, what its start bit says for Mark when it reads Mark (steady Mark fits six bits
// of seven). A start is delivered once it is 16 bits old on the best path so far (a line of text
// then shows about a third of a second late), so a fade or a noise burst that hides one character's
// edges no longer moves the clock for the next ones. A start the likelihoods do not carry on their
// own, or whose start bit reads Mark (a fade), is a character only between two that they do, at
// most three in a row; a character followed on the lattice by the next one is taken even when its
// stop bit reads Space (the next start says the stop bit was there). At the end of a file `finish`
// delivers what still waits. Beside the trellis a greedy search (the best start within 0.75 bit of
// its neighbours, with a bonus near the lattice) decides at once, for the trackers and the squelch.
//
// The code reader, the data bits: a keyed tone keeps its phase from one bit to the next (the signal
// is keyed phase-continuously and the filter's oscillator runs on), so each run of equal bits is
// summed as one longer filter, r bits of amplitude A giving L = ln I0(2 A |z| / noise) - r A^2 /
// noise with noise = 2 sigma^2, and the 32 codes are compared on those sums. A tone a little off
// its filter turns from bit to bit: that turn is learnt per tone over about ten characters (the
// products of neighbouring equal bits), counts from the second character on (learnt from the greedy
// search's characters, so before the first is delivered), is forgotten when the filters are
// retuned, and is taken out first. With tones within 10 dB of each other whose amplitudes in this
// character are within 5 dB of the slow trackers, the tracked amplitudes weigh the runs; otherwise
// (a fade) each tone's amplitude is this character's own estimate, the likelihood then (sum of |z|
// over its runs)^2 / (its bits x noise). While the turn is not steady, over half a radian per bit
// (a tone more than 3.6 Hz off at 45.45 baud), or the tones were retuned during the character
// (AFC), the bits are read one by one: with tones within 10 dB the comparison of the two powers
// over their tones' slow levels, which a common fade does not move, otherwise the likelihoods. The
// stop bit is always read that way, and so is every bit of a character that stands more than 15 dB
// over the noise (there the runs add nothing, and a fade of the whole signal turns its phase within
// the character). A Space stop bit not vouched for by the next start is a frame error as in
// `Demodulator`.
//
// The search starts once the filters have filled (8 bits); before the first character, and again
// after a pause of two character lengths, the trackers stand on what the filters hold (the stronger
// as a keyed tone, the weaker as the noise); the first character then seeds them with the means of
// its bits.
//
// Search and squelch. Before the filters a carrier canceller takes out a steady carrier beside the
// tones (not within one bit rate of them: steady Mark is a carrier too). The tones' own search
// looks within 40 Hz of the set tones for the pair that takes in the most of the signal and moves
// the filters there; close to it the learnt turn per bit moves them the last hertz or two, and only
// where the search sees the signal. AFC moves the set tones, not the tones heard: the receiver
// keeps listening where it found the signal while that stays within its reach. The squelch is the
// per-bit signal-to-noise ratio (dB) of the trackers and of each character's own powers (keyed tone
// over the other, `presence_db`), smoothed over the characters, on the 0..1200 scale at
// SQUELCH_PER_DB per dB above SQUELCH_ZERO_DB; it decays when no character has been found for two
// character lengths, and falls when two characters in a row read like noise. Every character
// decided since the last pause waits until it opens and is then delivered (the first few read and
// placed again with what the trackers know by then); a run of characters after a pause does not
// begin with one that reads like noise, and two such in a row are dropped with what waited; when a
// run is first delivered, two or more leading characters far weaker than the ones that opened the
// squelch are dropped too (noise that ran on into a station): the start of a weak transmission is
// copied, the noise before and after it is not. With the squelch above 0, a run is delivered
// only while the tone search (whose windowed filters let through far less of a strong station
// beside the tones than the matched filters do) hears a signal on the tones heard: where it
// hears none, what the filters make of a neighbour's leaking tones is held and dropped, and a
// signal that begins there is delivered from where the search began to hear it, less the half
// second that takes.
//
// Settings used: mark, shift, baud, reverse, squelch, ignore_frame_error, and the decoding options;
// the classic receiver's filter, envelope, ATC, majority and limiter settings have no meaning here.
// Memory is allocated only when the bit length changes; per input sample the work is two complex
// multiply-adds per tone, per decision sample two to six logarithms (one per filter power, and
// ln I0 of a small argument), one pass over a character's seven samples (kept in one record each)
// and 27 trellis steps, per character 32 codes.
#include "dsp/robust_demodulator.h"
#include "dsp/robust_tuning.h"
#include "dsp/tuning_limits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace telvik {

using namespace robust_tuning;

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
    if (f_mark != set_mark_ || f_space != set_space_) {
        // The set tones moved (AFC, the operator): the tones heard stay where they are while
        // the new set ones are still within the search's reach of them.
        const double heard = set_mark_ + offset_hz_;
        offset_hz_ = heard - f_mark;
        if (!(std::fabs(offset_hz_) <= ToneSearch::RANGE_HZ) ||
            f_space - f_mark != set_space_ - set_mark_)
            offset_hz_ = 0.0;
        set_mark_ = f_mark;
        set_space_ = f_space;
    }
    set_tones();
    if (s.baud >= 1.0 && !(s.baud == settings.baud && !mark_.ring.empty())) {
        const double baud = std::fmin(s.baud, DECISION_RATE / 8.0);
        window_ = static_cast<std::size_t>(std::max(std::lround(INPUT_RATE / baud), 1L));
        for (Tone *t : {&mark_, &space_}) {
            t->ring.assign(window_, {0.0, 0.0});
            t->sum = {0.0, 0.0};
        }
        ring_pos_ = 0;
        bit_ = DECISION_RATE / baud;
        settings_baud_ = baud;
        for (int b = 0; b < 7; ++b)
            offsets_[b] = std::lround((b + 1) * bit_);
        hold_ = std::max(std::lround(SEARCH_HOLD_BITS * bit_), 1L);
        lead_ = std::max(std::lround(NEXT_START_BITS * bit_), 1L);
        const auto size = std::bit_ceil(
            static_cast<std::size_t>((FIRST_DELAY_BITS + 3.0 * GAP_BITS + 8.0) * bit_) + 16);
        hist_.assign(size, {});
        for (auto *h : {&path_score_, &frame_fit_, &frame_rank_})
            h->assign(size, 0.0);
        path_back_.assign(size, -1);
        sum_mark_.assign(size, {0.0, 0.0});
        sum_space_.assign(size, {0.0, 0.0});
        hist_mask_ = size - 1;
        for (int l = 0; l < 3; ++l)
            lattice_[l] = std::lround(LATTICE_BITS[l] * bit_);
        gap_ = std::lround(GAP_BITS * bit_);
        pause_ = std::lround(PAUSE_BITS * bit_);
        heard_lag_ = std::lround(HEARD_LAG_S * DECISION_RATE);
        delay_ = std::lround(DELAY_BITS * bit_);
        first_delay_ = std::lround(FIRST_DELAY_BITS * bit_);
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
    // The search bank stays where it was tuned while the set tones move a little, so AFC
    // steps do not make it start again.
    if (std::fabs(bank_mark_ - set_mark_) > BANK_RECENTRE_HZ ||
        bank_space_ - bank_mark_ != set_space_ - set_mark_ || bank_bit_ != bit_) {
        bank_mark_ = set_mark_;
        bank_space_ = set_space_;
        bank_bit_ = bit_;
        search_.tune(set_mark_, set_space_, bit_ / DECISION_RATE);
        carrier_.tune(set_mark_, set_space_);
        carrier_.guard(mark_hz_, space_hz_, CARRIER_GUARD_BITS * settings_baud_);
    }
    settings = s;
    settings.mark = mark;
    settings.shift = shift;
}

void RobustDemodulator::set_tones() {
    const auto rotation = mark_.rotation;
    mark_hz_ = set_mark_ + offset_hz_;
    space_hz_ = set_space_ + offset_hz_;
    tune(mark_, mark_hz_);
    tune(space_, space_hz_);
    carrier_.guard(mark_hz_, space_hz_, CARRIER_GUARD_BITS * settings_baud_);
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
}

void RobustDemodulator::mix(Tone &tone, double x) {
    const std::complex<double> v = x * tone.phasor;
    std::complex<double> &slot = tone.ring[ring_pos_];
    tone.sum += v - slot;
    slot = v;
    tone.phasor *= tone.rotation;
}

void RobustDemodulator::process(double x, std::u32string &out) {
    x = std::isfinite(x) ? clamp_to(x, -INPUT_LIMIT, INPUT_LIMIT) : 0.0;
    const bool carrier = carrier_.active();
    x = carrier_.process(x);
    // A carrier found is taken out from here on: what the search heard of it is forgotten.
    if (carrier_.active() && !carrier)
        search_.tune(bank_mark_, bank_space_, bit_ / DECISION_RATE);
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
    if (search_.push(x) && ++search_blocks_ % SEARCH_EVERY_BLOCKS == 0)
        follow_search();
    odd_ = !odd_;
    if (odd_)
        on_decision_sample(out);
}

double RobustDemodulator::loglik(double magnitude, double log_magnitude, const Tone &tone,
                                 int set) {
    return log_bessel_i0(tone.gain[set] * magnitude, tone.log_gain[set], log_magnitude) -
           tone.bias[set];
}

void RobustDemodulator::on_decision_sample(std::u32string &out) {
    const double pm = std::norm(mark_.sum), ps = std::norm(space_.sum);
    const std::size_t i = static_cast<std::size_t>(n_) & hist_mask_;
    hist_[i].pow_mark = pm;
    hist_[i].pow_space = ps;
    const double mm = std::sqrt(pm), ms = std::sqrt(ps);
    hist_[i].mag_mark = mm;
    hist_[i].mag_space = ms;
    sum_mark_[i] = mark_.sum;
    sum_space_[i] = space_.sum;
    // Nothing decoded for a while (a pause, another station, a burst that upset the trackers):
    // start again from what the filters hold now, as at the beginning.
    if (learned_ && n_ - last_commit_ > static_cast<std::int64_t>(RESEED_BITS * bit_)) {
        learned_ = false;
        locked_chars_ = 0;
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
        // The same powers for both tones: the same levels.
        space_.inv_amp = mark_.inv_amp;
        for (int set = 0; set < 2; ++set) {
            space_.gain[set] = mark_.gain[set];
            space_.bias[set] = mark_.bias[set];
            space_.inv_noise[set] = mark_.inv_noise[set];
            space_.log_gain[set] = mark_.log_gain[set];
        }
    }
    const double log_mm = 0.5 * std::log(std::max(pm, 1e-150)),
                 log_ms = 0.5 * std::log(std::max(ps, 1e-150));
    const double log_mags = log_mm + log_ms;
    for (int set = 0; set < 2; ++set) {
        hist_[i].ll_mark[set] = loglik(mm, log_mm, mark_, set);
        hist_[i].ll_space[set] = loglik(ms, log_ms, space_, set);
        hist_[i].common[set] =
            COMMON_W * (log_mags - pm * mark_.inv_noise[set] - ps * space_.inv_noise[set]);
    }

    const double am = mm * mark_.inv_amp, as = ms * space_.inv_amp;
    disc = (am - as) / (am + as + 1e-12);
    const double scale = std::min(mark_.inv_amp, space_.inv_amp);
    mark_out = static_cast<float>(std::real(mark_.sum * std::conj(mark_.phasor)) * scale);
    space_out = static_cast<float>(std::real(space_.sum * std::conj(space_.phasor)) * scale);

    const std::int64_t start = n_ - offsets_[6];
    ++n_;
    if (n_ - last_commit_ > static_cast<std::int64_t>(16.0 * bit_))
        quality_db_ = std::fmax(quality_db_ - QUALITY_DECAY_DB, 0.0);
    if (start < trellis_from_ || start < 0)
        return;
    double sc[2], co[2];
    frame_scores(start, sc, co);
    const double s0 = sc[0], s1 = sc[1];
    double ranked = std::max(s0 + co[0], s1 + co[1]);
    double fit = std::max(s0, s1);
    // Far above the noise a fade of the whole signal leaves both tracked levels far from what
    // a character carries, and its likelihood far under zero at every start: the character's
    // own levels say then whether, and where, it is there.
    if (quality_db_ > OWN_LEVELS_FROM_DB) {
        const double own = own_levels_score(start);
        fit = std::max(fit, own);
        ranked = std::max(ranked, own + co[0]);
    }
    // Steady Mark fits a character against noise (six of its seven bits are Mark): what a
    // start bit that reads Mark says for Mark is counted against it.
    const auto first = static_cast<std::size_t>(start + offsets_[0]) & hist_mask_;
    const double idle = std::min(0.0, std::max(hist_[first].ll_space[0] - hist_[first].ll_mark[0],
                                               hist_[first].ll_space[1] - hist_[first].ll_mark[1]));
    const std::size_t j = static_cast<std::size_t>(start) & hist_mask_;
    frame_fit_[j] = fit;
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

void RobustDemodulator::finish(std::u32string &out) {
    while (emit_decided(n_ - offsets_[6], out, true)) {
    }
}

} // namespace telvik
