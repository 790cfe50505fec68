/*
 * Checks the automatic search for an RTTY signal, from choosing among candidate shifts to changing
 * the demodulator's settings. The first tests give search_signal a fake pair finder, so the ranges
 * asked for, the weighing of scores and the rounding can be checked with exact numbers. The last
 * one runs find_signal on a spectrum of two synthetic tones, then on an empty one.
 */
#include "dsp/sample_rate.h"
#include "receive/signal_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

namespace telvik {
namespace {

using Results = std::map<double, std::pair<double, float>>; // shift -> (Mark, raw score)

// Looks the shift up by exact value and ignores the frequency range. A shift missing from the map
// counts as nothing found. The map is captured by copy because callers pass temporaries.
PairFinder fake(const Results &results) {
    return [results](double, double, double shift) -> std::optional<std::pair<double, float>> {
        const auto it = results.find(shift);
        if (it == results.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(SignalSearch, AsksEachShiftForMarksFrom250UpTo2700MinusShift) {
    std::vector<std::tuple<double, double, double>> calls;
    // Finding nothing at any shift makes the search go through its whole list, in order. The upper
    // limit leaves room for Space: 2700 - 850 = 1850.
    search_signal([&](double lo, double hi, double shift) {
        calls.emplace_back(lo, hi, shift);
        return std::optional<std::pair<double, float>>{};
    });
    EXPECT_EQ(calls, (std::vector<std::tuple<double, double, double>>{
                         {250, 2530, 170}, {250, 2500, 200}, {250, 2275, 425}, {250, 1850, 850}}));
}

TEST(SignalSearch, BoostsShift170AndKeepsFirstBestUnlessStrictlyBeaten) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The 170 Hz score is multiplied by 1.15 before comparison: 3.9 becomes 4.485 and loses to
    // 4.5, while 3.92 becomes 4.508 and wins. A best score of 4.0 is too weak to report, 4.14 is
    // enough. NaN compares false with everything, so if it were kept as the best, no later score
    // could beat it.
    const struct {
        const char *name;
        Results results;
        std::optional<FoundSignal> found;
    } cases[] = {
        {"170 at 3.6 boosted to 4.14", {{170, {2125, 3.6f}}}, FoundSignal{2125, 170}},
        {"200 at 4.0 alone", {{200, {1000, 4.0f}}}, std::nullopt},
        {"nothing found", {}, std::nullopt},
        {"425 at 4.5 beats 170 at 3.9 (4.485)",
         {{170, {2125, 3.9f}}, {425, {1500, 4.5f}}},
         FoundSignal{1500, 425}},
        {"425 at 4.5 loses to 170 at 3.92 (4.508)",
         {{170, {2125, 3.92f}}, {425, {1500, 4.5f}}},
         FoundSignal{2125, 170}},
        {"a tie keeps the earlier shift",
         {{200, {900, 5}}, {425, {1500, 5}}},
         FoundSignal{900, 200}},
        {"a later higher score wins", {{200, {900, 5}}, {850, {700, 5.1f}}}, FoundSignal{700, 850}},
        {"a weaker later result is ignored",
         {{170, {2125, 9}}, {850, {700, 8}}},
         FoundSignal{2125, 170}},
        {"a NaN score does not block later rows",
         {{170, {2125, nan}}, {200, {900, 5}}},
         FoundSignal{900, 200}},
    };
    for (const auto &c : cases) {
        const SignalSearch s = search_signal(fake(c.results));
        EXPECT_EQ(s.found, c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(s.status, "Nessun segnale RTTY chiaro trovato") << c.name;
        }
    }
}

TEST(SignalSearch, RoundsMarkHalfAwayButReportsItUnrounded) {
    const struct {
        double mark;
        double rounded;
        const char *status;
    } cases[] = {
        {2125, 2125, "Segnale trovato: Mark 2125 Hz, shift 170 Hz"},
        {1000.5, 1001, "Segnale trovato: Mark 1000 Hz, shift 170 Hz"}, // the format rounds to even
        {2124.6, 2125, "Segnale trovato: Mark 2125 Hz, shift 170 Hz"},
    };
    for (const auto &c : cases) {
        const SignalSearch s = search_signal(fake({{170, {c.mark, 10}}}));
        // The found Mark is rounded half away from zero but the text is formatted from the raw
        // value, so for 1000.5 they differ: 1001 against 1000.
        EXPECT_EQ(s.found, (FoundSignal{c.rounded, 170})) << c.mark;
        EXPECT_EQ(s.status, c.status);
    }
}

TEST(SignalSearch, FindsToneOnRealSpectrumAndLeavesSettingsWithoutOne) {
    Spectrum spectrum;
    std::uint32_t noise = 1;
    for (std::uint32_t i = 0; i < SAMPLE_HZ; ++i) {
        const double t = i / static_cast<double>(SAMPLE_HZ);
        // Unsigned arithmetic wraps, and the fixed seed gives the same noise on every run. The top
        // 24 bits scaled by 2^24 and centred give a hiss within ±0.01, far below the 0.3 tones.
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
        spectrum.push(static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1445 * t) +
                                         0.3 * std::sin(2 * std::numbers::pi * 1615 * t) + hiss));
    }
    DemodSettings demod;
    // Deliberately far from the tones at 1445 and 1615 Hz, 170 apart, so that the search must
    // change both fields.
    demod.mark = 1000;
    demod.shift = 850;
    std::string status = "old";
    find_signal(spectrum, demod, status);
    EXPECT_NEAR(demod.mark, 1445, 3);
    EXPECT_EQ(demod.mark, std::round(demod.mark));
    EXPECT_EQ(demod.shift, 170);
    EXPECT_EQ(status, fmt::format("Segnale trovato: Mark {:.0f} Hz, shift 170 Hz", demod.mark));

    const DemodSettings before = demod;
    // An empty spectrum holds no signal: only the status text changes, and the settings just found
    // remain.
    find_signal(Spectrum{}, demod, status);
    EXPECT_EQ(demod, before);
    EXPECT_EQ(status, "Nessun segnale RTTY chiaro trovato");
}

} // namespace
} // namespace telvik
