#pragma once

#include "spectrum/spectrum.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvik::ui {

// Drop-down lists of the control panel, in the order shown.
inline constexpr std::array<double, 8> MARK_PRESETS{2125, 2000, 1700, 1445, 1275, 1170, 1000, 915};
inline constexpr std::array<double, 10> SHIFTS{23, 85, 160, 170, 182, 200, 240, 350, 425, 850};
// 45 and 45.45 are separate entries, so speed_text has to keep decimals; rounded to whole numbers
// both would read "45 baud".
inline constexpr std::array<double, 11> SPEEDS{22, 45, 45.45, 50, 56, 75, 100, 110, 150, 200, 300};
// Whole numbers only, since iir_text drops the fraction: an entry of 22.5 would read "22 Hz".
inline constexpr std::array<double, 15> IIR_BANDWIDTHS{15, 20, 25, 30, 35,  40,  45, 50,
                                                       60, 70, 80, 90, 100, 150, 200};
inline constexpr std::array<double, 16> OUTPUT_FILTERS{20, 22.5, 25, 30,  35,  40,  45,  50,
                                                       60, 70,   80, 100, 150, 200, 300, 600};
inline constexpr std::array<double, 3> STOP_BITS{1, 1.5, 2};

inline constexpr const char *MARK_PRESET_PREVIEW = "preset";

// Texts of the entries and shown values.
std::string mark_text(double mark);                  // "2125"
std::string shift_text(double shift);                // "170"
std::string speed_text(double baud);                 // "45.45 baud"
std::string iir_text(double iir_bw);                 // "60 Hz"
std::string output_filter_text(double fc);           // "22.5 Hz"
std::string stop_bits_text(double stop_bits);        // shortest form: "1", "1.5", "2"
std::string space_text(double mark, double shift);   // the upper tone, "2295 Hz"
std::string signal_level_text(double squelch_level); // "Livello segnale: 640"

// The receiver state row.
inline constexpr std::string_view SIGNAL_TEXT = "⏺ SEGNALE";
inline constexpr std::string_view LISTENING_TEXT = "○ in ascolto";
inline constexpr Rgba SIGNAL_COLOUR{60, 220, 120, 255};
inline constexpr Rgba LISTENING_COLOUR{160, 160, 160, 255};

// A status that reports a failed operation ("Errore: …", "Impossibile …"): shown in the error
// colour, not in the grey of a result.
bool status_is_failure(std::string_view status);
std::string_view state_text(bool squelch_open);
Rgba state_colour(bool squelch_open);
std::string counts_text(std::uint64_t chars, std::uint64_t errors); // "car. 120  err. 3"

} // namespace telvik::ui
