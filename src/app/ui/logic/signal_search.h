#pragma once

#include "dsp/demod_settings.h"
#include "spectrum/spectrum.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace telvik::ui {

// The shifts tried, in order; each Mark is searched from SEARCH_LOWEST_MARK up to 2700 - shift.
inline constexpr std::array<double, 4> SEARCH_SHIFTS{170, 200, 425, 850};
inline constexpr double SEARCH_LOWEST_MARK = 250.0;
inline constexpr double SEARCH_BOOST_170 = 1.15; // the common shift wins close contests
inline constexpr double SEARCH_MIN_SCORE = 4.0;

inline constexpr const char *NO_SIGNAL_TEXT = "Nessun segnale RTTY chiaro trovato";

// Stands in for Spectrum::best_pair: (lo, hi, shift) -> (Mark in Hz, score).
using PairFinder =
    std::function<std::optional<std::pair<double, float>>(double lo, double hi, double shift)>;

struct FoundSignal {
    double mark = 0; // rounded to whole Hz
    double shift = 0;
    bool operator==(const FoundSignal &) const = default;
};

struct SignalSearch {
    std::optional<FoundSignal> found; // nothing: leave the settings as they are
    std::string status;               // always set
    bool operator==(const SignalSearch &) const = default;
};

SignalSearch search_signal(const PairFinder &best_pair);
SignalSearch search_signal(const Spectrum &spectrum);

// Runs the search on `spectrum` and applies it: Mark and shift when found, and the status text.
void find_signal(const Spectrum &spectrum, DemodSettings &demod, std::string &status);

} // namespace telvik::ui
