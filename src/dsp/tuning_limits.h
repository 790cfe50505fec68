#pragma once

#include <array>

// Where the tones may be put, and what tracking and the signal search accept: every tuning
// limit of the program, named once (the receiver in app/receiver.h gathers their users).
namespace telvik {

inline constexpr double LOWEST_MARK_HZ = 100.0;         // receivers, AFC, the pair finder
inline constexpr double HIGHEST_MARK_HZ = 2650.0;       // receivers
inline constexpr double HIGHEST_SPACE_HZ = 2700.0;      // the higher tone, everywhere
inline constexpr double LOWEST_SHIFT_HZ = 10.0;         // receivers
inline constexpr double CONTROL_LOWEST_MARK_HZ = 200.0; // tuning controls and clicks
// AFC: the sweep's least half-width, the least pair score it follows and the least move.
inline constexpr double AFC_MIN_SWEEP_HZ = 5.0;
inline constexpr float AFC_MIN_SCORE = 6.0f;
inline constexpr double AFC_MIN_CORRECTION_HZ = 2.0;
// Signal search: the shifts tried in order, each Mark from SEARCH_LOWEST_MARK_HZ up to
// HIGHEST_SPACE_HZ - shift; the common shift wins close contests; the least score.
inline constexpr std::array<double, 4> SEARCH_SHIFTS_HZ{170, 200, 425, 850};
inline constexpr double SEARCH_LOWEST_MARK_HZ = 250.0;
inline constexpr double SEARCH_BOOST_170 = 1.15;
inline constexpr double SEARCH_MIN_SCORE = 4.0;

} // namespace telvik
