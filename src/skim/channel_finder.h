#pragma once

#include "spectrum/spectrum.h"

#include <cstddef>
#include <optional>
#include <vector>

// Finds RTTY stations in the spectrum rows: pairs of tones `shift` apart whose powers take
// turns. Input: one spectrum row at a time (dB per bin, as `Spectrum` makes them, 21.5 a
// second). Output: the Marks where a station keys, and per Mark whether a signal is still
// there and how strong it is.
//
// Per candidate Mark bin it keeps slow averages (about a second) of the power around each
// tone (three bins, so the keying's sidebands count) and of the row-to-row changes of the two.
// A keyed station moves power from one tone to the other, so the changes are strongly
// anti-correlated; a steady carrier, two carriers, noise, or the Space tone of one station with
// the Mark of the next (keyed independently) are not. Fading moves both tones together, but
// slowly against the row rate, so it hardly touches the changes.
namespace telvik {

struct FoundPair {
    double mark = 0;   // Hz, at the centre of the bin
    double level = 0;  // the weaker tone's power over the noise in the same width, a ratio
    double keying = 0; // -correlation of the tones' changes, 0..1 for a keyed station
    double snr_db = 0; // both tones' power over the noise in 2500 Hz
    double swing = 0;  // the smaller of the tones' row-to-row changes over their mean power
    bool operator==(const FoundPair &) const = default;
};

class ChannelFinder {
public:
    explicit ChannelFinder(double shift_hz);

    // One spectrum row, dB per bin (BINS values; a shorter row is ignored).
    void add_row(const std::vector<float> &row_db);
    // The stations seen now, strongest first, each at least `spacing_hz` from a stronger one.
    std::vector<FoundPair> stations(double spacing_hz) const;
    // The pair at `mark` (Hz), nothing before the averages have settled.
    std::optional<FoundPair> pair_at(double mark) const;
    // The Mark (Hz) of the pair whose Mark is near `mark`, finer than a bin: the Mark tone's
    // peak in the slow mean power (a parabola fitted to the logarithms of the bins around it);
    // `mark` itself when there is no peak there. The Space is no help: a keyed pair's spectrum
    // leans each tone towards the other, the Space (keyed less often) by several hertz.
    double fine_mark(double mark) const;
    // The mean noise power of one bin, in the rows' linear scale.
    double noise_bin_power() const { return floor_; }
    std::size_t rows_seen() const { return rows_; }

    // Least ratio of the weaker tone to the noise for a station to be found, and the least
    // keying (anti-correlation of the tones' changes): keyed stations read 0.6 to 0.9, steady
    // tones and unrelated pairs about 0, now and then up to 0.45.
    static constexpr double OPEN_LEVEL = 4.0; // 6 dB
    static constexpr double OPEN_KEYING = 0.55;
    // And each tone must come and go: keyed tones swing by 0.4 to 0.8 of their mean from row to
    // row, a carrier (with another station's sidebands beside it) by 0.05 or less.
    static constexpr double OPEN_SWING = 0.15;
    // A channel keeps its signal while the weaker tone stays this far above the noise.
    static constexpr double KEEP_LEVEL = 2.0; // 3 dB

private:
    struct Stats {
        double m = 0, s = 0;              // mean power around Mark and Space
        double dmm = 0, dss = 0, dms = 0; // means of the changes' squares and product
        double last_m = 0, last_s = 0;
    };
    FoundPair judge(std::size_t k) const;

    double shift_;
    std::size_t space_offset_ = 0; // bins from Mark to the bin below Space
    double space_frac_ = 0;        // and the fraction towards the next
    std::size_t first_, last_;     // candidate Mark bins, both included
    std::vector<float> lin_;       // this row, linear
    std::vector<double> mean_;     // slow mean power per bin, for the noise estimate
    std::vector<Stats> stats_;     // per candidate Mark bin
    double floor_ = 0;
    std::size_t rows_ = 0;
};

} // namespace telvik
