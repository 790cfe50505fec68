#pragma once

#include "dsp/demod_settings.h"
#include "dsp/tuning_limits.h"
#include "spectrum/spectrum.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace telvik {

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

} // namespace telvik
