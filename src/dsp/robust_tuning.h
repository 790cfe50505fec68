#pragma once

// The robust receiver's numbers, named once for all its parts (the design comment at the top of
// robust_demodulator.cpp says what each does); units beside each.
#include "dsp/sample_rate.h"
#include "dsp/tone_search.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace telvik::robust_tuning {

inline constexpr double INPUT_RATE = SAMPLE_HZ;
inline constexpr double DECISION_RATE = INPUT_RATE / 2.0;
// Decision-directed tracking: each bit moves a tone's keyed or unkeyed power by this share.
inline constexpr double TRACK_K[2] = {0.02, 1.0};
inline constexpr double NOISE_K = 0.02;
// A power far under the noise estimate (a chance of 1 in 1000 for real noise) means the noise
// fell, after a burst of interference: it is followed fast then, so the receiver is not left
// deaf for long.
inline constexpr double NOISE_FALL = 1e-3, NOISE_FALL_K = 0.5;
// A tone's amplitude is never taken below this per-bit signal-to-noise ratio (linear), so a
// receiver that has heard nothing yet still compares the two filters.
inline constexpr double MIN_TONE_SNR = 1.0;
// Input samples beyond this magnitude are clipped: nothing real is that loud, and it keeps the
// powers far from overflow.
inline constexpr double INPUT_LIMIT = 1e6;
inline constexpr double SEARCH_HOLD_BITS = 0.75; // a start must beat its neighbours this far ahead
inline constexpr double NEXT_START_BITS = 6.75;  // the earliest next start after one
inline constexpr double LATTICE_BITS[3] = {7.0, 7.5,
                                           8.0}; // start-to-start of back-to-back characters
inline constexpr double LATTICE_CATCH_BITS = 0.2;
inline constexpr double LATTICE_BONUS = 10.0;
inline constexpr double LATTICE_TAPER_BITS = 0.25;
inline constexpr double LATTICE_MEMORY = 0.9;
inline constexpr double COMMON_W = 0.25;
inline constexpr int MAX_FLYWHEEL = 3;
inline constexpr int ANCHOR_CHARS = 4; // how many characters the last on-lattice start still counts
// The lattice bonus grows with the character's likelihood, so it still counts at high SNR.
inline constexpr double LATTICE_BONUS_SHARE = 0.01;
inline constexpr double RESEED_BITS = 16.0;
// The lattice counts in full only after this many characters: a first start taken a bit off
// (a weak start bit, trackers still guessing) must not hold the clock there.
inline constexpr double LOCK_CHARS = 20.0;
inline constexpr double BALANCED_DB = 10.0; // tones within this of each other count as equal
inline constexpr double WARM_UP_BITS = 8.0;
inline constexpr double GUESS_K = 0.002;    // per decision sample, before the first character
inline constexpr double LATTICE_PULL = 0.7; // share of the way onto the lattice
inline constexpr double QUALITY_K = 0.25;
// A character whose keyed tones stand this far over the others is taken as signal (see
// `presence_db`); two in a row that do not drop what is held and the squelch by this much.
inline constexpr double PRESENT_DB = 6.0;
inline constexpr double ABSENT_QUALITY_DROP_DB = 3.0;
inline constexpr double PRESENCE_QUALITY_K = 0.25; // per character
// The tone search: the tones move to what it found when that is this far from them and they
// score under this share of it; checked every few half-bit blocks. Its bank is moved with the
// set tones once they have gone this far from where it was tuned.
inline constexpr double SEARCH_RETUNE_HZ = 3.0;
inline constexpr double SEARCH_HOLD_SCORE = 0.9;
inline constexpr int SEARCH_EVERY_BLOCKS = 8;
inline constexpr double BANK_RECENTRE_HZ = 20.0;
// The tones move to what their turn per bit says once that is this far off; never further
// from the set tones than the search reaches, with the bank moved as far as it may go.
inline constexpr double FINE_RETUNE_HZ = 1.0;
inline constexpr double TURN_SEARCH_CLEAR = 4.0; // the search's best pair over its floor
inline constexpr double FINE_REACH_HZ = 2.0 * ToneSearch::STEP_HZ; // the search and the turn agree
inline constexpr double MAX_OFFSET_HZ = ToneSearch::RANGE_HZ + BANK_RECENTRE_HZ;
inline constexpr double PAUSE_BITS = 15.0;
// How long (s) the tone search takes to hear a signal that begins (its memory is two seconds).
inline constexpr double HEARD_LAG_S = 0.5;
inline constexpr int RUN_CONFIRM_CHARS = 2; // a run after a pause is delivered from this many
// A run's leading characters this far (dB) under the ones that open the squelch are noise.
inline constexpr double NOISE_LEAD_DB = 8.0, NOISE_READS_DB = 9.0;
inline constexpr std::size_t NOISE_LEAD_CHARS = 2; // fewer are kept
// No carrier is looked for within this many bit rates (Hz per baud) of the tones heard: a
// keyed signal's own spectrum is there, and steady Mark is a carrier too.
inline constexpr double CARRIER_GUARD_BITS = 1.0;
inline constexpr double ALONE_ABOVE_DB = 15.0;
// The first characters of a run are placed again when delivered, by up to this much.
inline constexpr double RETIME_BITS = 0.75;
inline constexpr int RETIME_CHARS = 4; // a pause between two characters, start to start
inline constexpr double CLEAR_SIGNAL_DB = 15.0, CLEAR_QUALITY_K = 0.5; // per character
// The squelch scale's zero sits half a decibel under what noise alone reads (about 0 dB): the
// tone search's hearing keeps noise quiet too, and a signal at -12 dB gets through more often.
inline constexpr double SQUELCH_ZERO_DB = -0.5, SQUELCH_PER_DB = 90.0;
inline constexpr double QUALITY_DECAY_DB = 0.002; // per decision sample without a character
// The start trellis: log-likelihood costs of a start off the lattice by a decision sample,
// of a pause before a character, and of a spacing seen seldom lately; the weight of a start bit
// that reads Mark, and the likelihood above which a character's score is compressed.
inline constexpr int TRELLIS_SLACK = 4; // decision samples either side of a lattice point
inline constexpr double SLACK_COST = 0.1;
inline constexpr double GAP_COST = 50.0;
// Above this tracked signal-to-noise ratio (dB) a character is also weighed on its own levels
// (see `own_levels_score`), less this much per bit for what noise makes of that.
inline constexpr double OWN_LEVELS_FROM_DB = 15.0;
inline constexpr double OWN_LEVELS_NOISE = 1.0;
inline constexpr double RARE_SPACING_COST = 5.0;
inline constexpr double START_W = 1.0;
inline constexpr double SCORE_KNEE = 10.0;
inline constexpr double GAP_BITS = 8.25;         // the shortest pause, start to start
inline constexpr double DELAY_BITS = 16.0;       // a start is delivered this long after it
inline constexpr double FIRST_DELAY_BITS = 40.0; // the first one after a pause
// Runs of one tone decided as one filter: each tone's turn per bit is learnt over about ten
// characters; the runs are used while it is steady and under half a radian per bit (a tone
// within 3.6 Hz of its filter at 45.45 baud), and the tracked levels weigh them while the
// character's own amplitudes are within this of them.
inline constexpr double TURN_K = 0.1;
inline constexpr double STEADY_TURN = 0.5;
inline constexpr double MAX_TURN_RAD = 0.5;
inline constexpr double LEVELS_HOLD_DB = 5.0;
inline constexpr int TURN_CHARS = 4; // characters the turn is learnt over before it counts

// ln I0(x) for x >= 0: the polynomial of Abramowitz and Stegun 9.8.1 below 3.75, the first
// terms of the asymptotic series above (within 1e-3 there, far finer than the decisions need).
inline double log_bessel_i0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    return x - 0.5 * std::log(2.0 * std::numbers::pi * x) + 1.0 / (8.0 * x);
}

// The same for x = gain * magnitude, with the logarithms of both already at hand (the
// receiver's hottest loop: a logarithm of each power serves every tracking speed).
inline double log_bessel_i0(double x, double log_gain, double log_magnitude) {
    if (x < 3.75)
        return log_bessel_i0(x);
    constexpr double LOG_2PI = 1.8378770664093453; // ln(2 pi)
    return x - 0.5 * (LOG_2PI + log_gain + log_magnitude) + 1.0 / (8.0 * x);
}

inline double clamp_to(double x, double lo, double hi) {
    return std::fmin(std::fmax(x, lo), hi);
}

} // namespace telvik::robust_tuning
