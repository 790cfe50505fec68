/*
 * Asks a pair finder for the best Mark at each candidate shift, keeps the highest score and
 * reports it with a status text. The spectrum overload only supplies the finder, and `find_signal`
 * copies the result into the caller's settings, leaving Mark and shift alone when nothing is
 * found.
 */
#include "receive/signal_search.h"

#include <cmath>
#include <fmt/format.h>

namespace telvik {

SignalSearch search_signal(const PairFinder &best_pair) {
    std::optional<std::pair<double, double>> best; // (Mark, compared score)
    double best_shift = 0;
    for (const double shift : SEARCH_SHIFTS_HZ) {
        const auto pair = best_pair(SEARCH_LOWEST_MARK_HZ, HIGHEST_SPACE_HZ - shift, shift);
        if (!pair)
            continue;
        double score = static_cast<double>(pair->second);
        // The weighted score counts both against the other shifts and against the minimum below.
        if (shift == 170.0)
            score *= SEARCH_BOOST_170;
        // A NaN score (from NaN input audio) would otherwise stop every later row from winning.
        if (std::isnan(score))
            continue;
        // Strictly greater, so on a tie the earlier shift in the table stays.
        if (!best || score > best->second) {
            best = {pair->first, score};
            best_shift = shift;
        }
    }
    // A score exactly at the minimum is still no signal.
    if (!best || !(best->second > SEARCH_MIN_SCORE))
        return {std::nullopt, NO_SIGNAL_TEXT};
    return {
        FoundSignal{std::round(best->first), best_shift},
        fmt::format("Segnale trovato: Mark {:.0f} Hz, shift {:.0f} Hz", best->first, best_shift)};
}

SignalSearch search_signal(const Spectrum &spectrum) {
    return search_signal([&spectrum](double lo, double hi, double shift) {
        return spectrum.best_pair(lo, hi, shift);
    });
}

void find_signal(const Spectrum &spectrum, DemodSettings &demod, std::string &status) {
    SignalSearch result = search_signal(spectrum);
    if (result.found) {
        demod.mark = result.found->mark;
        demod.shift = result.found->shift;
    }
    status = std::move(result.status);
}

} // namespace telvik
