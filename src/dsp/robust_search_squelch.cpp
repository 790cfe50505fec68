// The robust receiver's search and squelch: following the tones the search and the turn find,
// and holding characters back until the squelch opens on them.
#include "dsp/robust_demodulator.h"
#include "dsp/robust_tuning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

using namespace robust_tuning;

void RobustDemodulator::follow_turn() {
    // Close to the tones, their turn per bit says how far off they are, far finer than the
    // search bank: arg(turn) = 2 pi df / baud.
    // Only on a signal the search sees clearly where the tones are: the turn of a weak signal
    // is mostly noise.
    if (turn_chars_ < TURN_CHARS || n_ <= retuned_at_)
        return;
    const auto found = search_.offset_hz(TURN_SEARCH_CLEAR);
    if (!found || std::fabs(*found - (set_mark_ + offset_hz_ - bank_mark_)) > FINE_REACH_HZ)
        return;
    double df = 0.0, weight = 0.0;
    for (const Tone *t : {&mark_, &space_}) {
        if (!(std::abs(t->turn) > STEADY_TURN * t->turn_mag))
            return;
        df += std::arg(t->turn) * t->turn_mag;
        weight += t->turn_mag;
    }
    df = df / weight * settings_baud_ / (2.0 * std::numbers::pi);
    if (!(std::fabs(df) >= FINE_RETUNE_HZ))
        return;
    offset_hz_ = std::clamp(offset_hz_ + std::clamp(df, -FINE_REACH_HZ, FINE_REACH_HZ),
                            -MAX_OFFSET_HZ, MAX_OFFSET_HZ);
    set_tones();
}

void RobustDemodulator::follow_search() {
    const double heard = set_mark_ + offset_hz_ - bank_mark_; // on the bank's scale
    // Until the bank has heard enough (after it was tuned again) its last answer stands.
    if (const auto hears = search_.hears(heard))
        search_hears_ = *hears;
    if (search_hears_ == false)
        unheard_at_ = n_;
    const auto found = search_.offset_hz();
    if (!found)
        return;
    if (std::fabs(*found - heard) < SEARCH_RETUNE_HZ ||
        search_.relative_score(heard) > SEARCH_HOLD_SCORE)
        return;
    offset_hz_ = bank_mark_ + *found - set_mark_;
    set_tones();
}

double RobustDemodulator::squelch_level() const {
    return std::clamp((quality_db_ - SQUELCH_ZERO_DB) * SQUELCH_PER_DB, 0.0, 1200.0);
}

bool RobustDemodulator::squelch_open() const {
    return squelch_level() >= settings.squelch;
}

void RobustDemodulator::hold(std::int64_t s, std::uint8_t code, bool framed, double presence,
                             std::u32string &out) {
    const bool present = presence >= PRESENT_DB;
    // The character's own signal-to-noise ratio moves the squelch too, so it opens within a
    // few characters of a signal's start (the trackers take longer).
    const double snr_db = 10.0 * std::log10(std::fmax(std::pow(10.0, presence / 10.0) - 1.0, 1e-3));
    quality_db_ += PRESENCE_QUALITY_K * (std::fmax(snr_db, 0.0) - quality_db_);
    // After a pause a new run of characters begins: what waited belonged to something else,
    // and a run does not begin with a character that reads like noise (the Mark before a
    // transmission breaks into one now and then).
    const bool after_pause = s - last_held_.start > pause_;
    const bool follows_noise = after_pause || !last_held_.present;
    last_held_ = {s, code, present};
    if (after_pause) {
        held_count_ = 0;
        run_chars_ = 0;
        run_delivered_ = false;
    }
    // Two characters in a row that read like noise: the signal is not there (it ended, or
    // never began); they and what waited before them are dropped, and the squelch falls.
    if (!present && follows_noise) {
        if (!after_pause)
            quality_db_ = std::fmax(quality_db_ - ABSENT_QUALITY_DROP_DB, 0.0);
        held_count_ = 0;
        return;
    }
    if (held_count_ == held_.size()) {
        std::copy(held_.begin() + 1, held_.end(), held_.begin());
        --held_count_;
    }
    held_[held_count_++] = {s, code, present, framed, run_chars_++, presence};
    // A run's first character waits for a second one: noise after a transmission, while the
    // squelch is still open, makes one now and then, seldom two in a row.
    if (!squelch_open() || run_chars_ < RUN_CONFIRM_CHARS)
        return;
    // The squelch is open: everything held since the signal began is delivered, except a
    // last character that reads like noise, which waits for the next one to say whether it
    // was a fade.
    std::size_t n = held_[held_count_ - 1].present ? held_count_ : held_count_ - 1;
    // A strong station beside the tones leaks into their filters and reads like a weak signal
    // there: a run is delivered only while the search (whose filters let through far less of
    // what lies beside them) hears a signal on the tones; where it stops hearing one, what
    // follows is a new run, delivered without what was decoded while it heard none (but for
    // the time it takes to hear a signal begin). Part of the squelch: off with it at 0.
    const bool heard_only = settings.squelch > 0.0;
    if (heard_only && !search_hears_.value_or(false)) {
        run_delivered_ = false;
        return;
    }
    if (!run_delivered_) {
        std::size_t unheard = 0;
        while (heard_only && unheard + 1 < n && held_[unheard].start < unheard_at_ - heard_lag_)
            ++unheard;
        if (unheard > 0) {
            std::copy(held_.begin() + static_cast<long>(unheard),
                      held_.begin() + static_cast<long>(held_count_), held_.begin());
            held_count_ -= unheard;
            n -= unheard;
        }
        run_delivered_ = true;
        // Noise before a station sometimes reads like a weak signal and runs on into it: when a
        // run is first delivered, what leads it far weaker than the characters that opened the
        // squelch was noise (a weak signal's own characters are never that far under its last
        // ones, and noise seldom reads as high as a faded character of a strong one).
        double opened = held_[held_count_ - 1].presence;
        if (held_count_ >= 2)
            opened = std::fmax(opened, held_[held_count_ - 2].presence);
        std::size_t lead = 0;
        while (lead + 1 < n &&
               held_[lead].presence < std::fmin(opened - NOISE_LEAD_DB, NOISE_READS_DB))
            ++lead;
        // One weak character alone is more often the signal's first, read before the trackers
        // and the tone search had it, than noise.
        if (lead >= NOISE_LEAD_CHARS) {
            std::copy(held_.begin() + static_cast<long>(lead),
                      held_.begin() + static_cast<long>(held_count_), held_.begin());
            held_count_ -= lead;
            n -= lead;
        }
    }
    // Those read while the trackers were still learning the signal are read again now, while
    // their samples are still in the history.
    const std::int64_t oldest = n_ - static_cast<std::int64_t>(hist_mask_) + 2 * gap_;
    const auto readable = [&](const Held &h) { return h.start >= oldest && h.start > retuned_at_; };
    // The first characters of a run were placed while the trackers still guessed: each is
    // placed again from the one after it, the latest first.
    for (std::size_t i = std::min(n, held_count_ - 1); i-- > 0;) {
        Held &h = held_[i];
        if (h.in_run < RETIME_CHARS && readable(h) && readable(held_[i + 1]))
            h.start = retime(h.start, held_[i + 1].start);
    }
    for (std::size_t i = 0; i < n; ++i) {
        Held &h = held_[i];
        if (i + 1 < held_count_ && readable(h)) {
            bool stop_mark = false;
            const std::uint8_t again = read_code(h.start, h.framed, stop_mark);
            if (stop_mark)
                h.code = again;
        }
        decode(h.code, out);
    }
    std::copy(held_.begin() + static_cast<long>(n), held_.begin() + static_cast<long>(held_count_),
              held_.begin());
    held_count_ -= n;
}

void RobustDemodulator::decode(std::uint8_t code, std::u32string &out) {
    const char32_t ch = decode_code(code, figs, codeset, uos);
    if (ch == 0)
        return;
    out.push_back(ch);
    ++char_count;
}

} // namespace telvik
