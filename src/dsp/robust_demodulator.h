#pragma once

#include "dsp/carrier_canceller.h"
#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/tone_search.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvik {

// A receiver for faded, unequal and weak signals: matched filters per tone, per-tone signal
// and noise tracking, likelihood decisions and a whole-character timing search. Design and
// units at the top of robust_demodulator.cpp. Same inputs and read-outs as `Demodulator`.
struct RobustDemodulator {
    explicit RobustDemodulator(const DemodSettings &s);

    // Retunes; allocates only when the bit length changes. The running state stays.
    void apply(const DemodSettings &s);
    // Consumes one input sample at 11025 Hz; appends at most one decoded character to `out`
    // (after the squelch opens, the few it held back as well). A character comes about 16 bit
    // lengths after its stop bit.
    void process(double x, std::u32string &out);
    // The input has ended: the characters still waiting for what follows them (their timing is
    // decided a few characters late) are delivered.
    void finish(std::u32string &out);
    // Signal quality on the 0..1200 squelch scale.
    double squelch_level() const;
    bool squelch_open() const;
    // How far from the set tones it listens (Hz), where its own search found the signal.
    double tone_offset_hz() const { return offset_hz_; }

    DemodSettings settings; // last applied, mark and shift clamped
    // Read-outs for the display, with the meaning they have in `Demodulator`.
    double disc = 0.0;                       // -1..1, positive when Mark dominates
    float mark_out = 0.0f, space_out = 0.0f; // tone filter outputs, about -1..1
    std::uint64_t frame_errors = 0;
    std::uint64_t char_count = 0;
    bool figs = false;
    bool uos = true;
    CodeSet codeset = CodeSet::Us;

private:
    // The parts, as the design comment in robust_demodulator.cpp names them; each part's
    // functions live in the file given, its fields are grouped as set when the settings are
    // applied and as running state. Sample counts are decision samples (5512.5 Hz) unless said.

    // --- Tone filters (robust_demodulator.cpp): the matched filter of each tone.
    struct Tone {
        // Set when the tones are tuned.
        std::complex<double> rotation{1.0, 0.0}; // the oscillator's step per input sample
        // Running state.
        std::complex<double> phasor{1.0, 0.0};
        std::complex<double> sum{0.0, 0.0};     // the last bit's worth of mixed input
        std::vector<std::complex<double>> ring; // the last `window_` mixed samples
        // Level trackers (robust_level_trackers.cpp): mean |sum|^2 with the tone keyed, per
        // tracking speed, and without it (the noise), input units squared; what the
        // likelihoods need of them, per speed (see `level`).
        double on_power[2] = {0.0, 0.0}, off_power[2] = {0.0, 0.0};
        double gain[2] = {0.0, 0.0}, bias[2] = {0.0, 0.0}, inv_noise[2] = {0.0, 0.0};
        double log_gain[2] = {0.0, 0.0};
        double inv_amp = 0.0; // 1 / sqrt of the slow keyed power, for the read-outs
        void level();         // after the powers change
        // Code reader (robust_code_reader.cpp): the filter's turn from one bit to the next
        // while the tone is keyed (mean of the products of neighbouring bits), and the mean of
        // their magnitudes.
        std::complex<double> turn{0.0, 0.0};
        double turn_mag = 0.0;
    };
    void tune(Tone &tone, double f) const;
    void set_tones(); // the filters on the set tones moved by `offset_hz_`
    void mix(Tone &tone, double x);
    void on_decision_sample(std::u32string &out);
    // Set by `apply`.
    double set_mark_ = -1.0, set_space_ = -1.0; // where the tones are set (Hz, after `reverse`)
    double settings_baud_ = 45.45;              // the bit rate the filters use
    std::size_t window_ = 1;                    // filter length in input samples
    double bit_ = 1.0;                          // bit length
    std::int64_t offsets_[7] = {};              // decision sample of bits 0..6 after a start
    // Running state.
    Tone mark_, space_;
    double offset_hz_ = 0.0;                // how far from the set tones the receiver listens
    double mark_hz_ = 0.0, space_hz_ = 0.0; // the tones heard (Hz)
    std::size_t ring_pos_ = 0;
    bool odd_ = false;            // every other input sample is a decision sample
    std::int64_t n_ = 0;          // decision samples so far
    std::int64_t retuned_at_ = 0; // decision sample of the last change of the tones

    // --- Likelihood ring (robust_demodulator.cpp): per decision sample, the log-likelihoods
    // of "Mark keyed" and "Space keyed" for each tracking speed, `common_` (what both share:
    // the densities of the two magnitudes as noise), the two filter powers and the filters.
    static double loglik(double magnitude, double log_magnitude, const Tone &tone, int set);
    // Set by `apply`.
    std::size_t hist_mask_ = 0; // the ring's length less one (a power of two)
    // Running state.
    // One record per decision sample, so a character's seven bits are read from few cache
    // lines (a skimmer runs many receivers side by side).
    struct Sample {
        double ll_mark[2], ll_space[2], common[2];
        double pow_mark, pow_space;
        double mag_mark, mag_space; // the powers' roots
    };
    std::vector<Sample> hist_;
    std::vector<std::complex<double>> sum_mark_, sum_space_;

    // --- Level trackers (robust_level_trackers.cpp): decision-directed from each character.
    void learn(std::int64_t start, std::uint8_t code, bool stop_mark);
    // Running state.
    bool learned_ = false;                    // a character has set the trackers
    double guess_on_ = 0.0, guess_off_ = 0.0; // their stand-ins until then
    std::int64_t last_commit_ = 0;            // when the greedy search last took a character

    // --- Start trellis (robust_start_trellis.cpp): where the characters start, and the greedy
    // search beside it that feeds the trackers at once.
    struct Candidate {
        std::int64_t start = -1;
        double score = 0.0;
    };
    void consider(std::int64_t start);
    int likeliest_spacing() const;
    double frame_score(std::int64_t start, int set) const;
    double frame_common(std::int64_t start, int set) const;
    void frame_scores(std::int64_t start, double score[2], double common[2]) const;
    double own_levels_score(std::int64_t start) const;
    double lattice_bonus(std::int64_t start) const;
    void commit();
    void weigh_spacings();
    void extend_trellis(std::int64_t start, double score, double idle);
    bool emit_decided(std::int64_t now, std::u32string &out, bool all);
    // Set by `apply`.
    std::int64_t hold_ = 1, lead_ = 1; // greedy window and earliest next start
    std::int64_t lattice_[3] = {};     // back-to-back spacings
    std::int64_t gap_ = 1, delay_ = 1; // the shortest pause; how long a start stays open
    std::int64_t first_delay_ = 1;     // the same for the first character after a pause
    // Running state: the greedy search.
    std::int64_t hunt_from_ = 0;
    Candidate best_;
    double last_start_ = -1e18; // the previous character's start, fractional samples
    double anchor_ = -1e18;     // the last start that sat on the lattice
    double lattice_weight_[3] = {0.0, 1.0, 0.0}; // how often each spacing was seen lately
    double locked_chars_ = 0;                    // characters decided since the last pause
    int flywheel_ = 0; // characters decided in a row without a convincing start
    // Running state: the trellis, per candidate start (same ring as the likelihoods): the best
    // path's score ending in a character there, that character's start before it (-1: none),
    // its likelihood against noise and its rank.
    std::vector<double> path_score_, frame_fit_, frame_rank_;
    std::vector<std::int64_t> path_back_;
    std::int64_t trellis_from_ = 0; // the first start in the trellis
    double gap_best_ = 0.0;         // the best path ending a pause ago or earlier
    std::int64_t gap_best_at_ = -1;
    double front_ = -1e300; // the best path so far, and where it ends
    std::int64_t front_at_ = -1;
    std::int64_t emitted_ = -1;     // the last start delivered (or passed over)
    bool emitted_was_char_ = false; // and it was taken as a character
    int emit_flywheel_ = 0;
    double rare_cost_[3] = {}; // the trellis' cost of each spacing, from the weights

    // --- Code reader (robust_code_reader.cpp): the five bits of a character at a start.
    void emit(std::int64_t start, bool framed, std::u32string &out);
    std::uint8_t read_code(std::int64_t start, bool framed, bool &stop_mark) const;
    // The levels a bit's powers are read against (each tone's slowly tracked on-off power), and
    // whether the tones are near enough in strength for the powers alone to decide a bit.
    struct ToneLevels {
        double mark, space;
        bool balanced;
    };
    ToneLevels tone_levels() const;
    // The bit at history index `i` reads Mark: by the powers over their levels when balanced,
    // else by the likelihoods of tracking speed `set`.
    bool reads_mark(const ToneLevels &levels, std::size_t i, int set) const;
    std::int64_t retime(std::int64_t start, std::int64_t next) const;
    bool phase_holds(std::int64_t start) const;
    std::uint8_t coherent_code(std::int64_t start, bool own_levels, double *amp) const;
    void learn_turn(std::int64_t start, std::uint8_t code);
    double presence_db(std::int64_t start, std::uint8_t code) const;
    // Running state.
    int turn_chars_ = 0; // characters the turn was learnt from since the last retune

    // --- Search and squelch (robust_search_squelch.cpp): the tones' own search, the carrier
    // canceller, the squelch and what it holds back.
    void follow_search();
    void follow_turn();
    void hold(std::int64_t start, std::uint8_t code, bool framed, double presence,
              std::u32string &out);
    void decode(std::uint8_t code, std::u32string &out);
    struct Held {
        std::int64_t start = 0;
        std::uint8_t code = 0;
        bool present = false;  // reads like a signal (see `presence_db`)
        bool framed = false;   // the next character followed on the lattice
        int in_run = 0;        // characters before it since the last pause
        double presence = 0.0; // dB, see `presence_db`
    };
    // Set by `apply`.
    double bank_mark_ = -1.0, bank_space_ = -1.0, bank_bit_ = 0.0; // where the bank listens
    std::int64_t pause_ = 1;     // a pause between characters, start to start
    std::int64_t heard_lag_ = 1; // how long the search takes to hear a signal begin
    // Running state.
    ToneSearch search_;
    long search_blocks_ = 0;
    std::optional<bool> search_hears_; // a signal on the tones heard, at the search's last answer
    std::int64_t unheard_at_ = -(std::int64_t{1} << 60); // when it last heard none there
    CarrierCanceller carrier_;
    double quality_db_ = 0.0; // smoothed per-bit signal-to-noise estimate
    // Characters decoded since the last pause and not yet delivered, oldest first: delivered
    // once the squelch opens on them, forgotten at a pause or where they read like noise.
    std::array<Held, 512> held_{};
    std::size_t held_count_ = 0;
    int run_chars_ = 0;                        // characters offered to `hold` since the pause
    bool run_delivered_ = false;               // some of this run has been delivered
    Held last_held_{-(std::int64_t{1} << 60)}; // the last character offered to `hold`
};

} // namespace telvik
