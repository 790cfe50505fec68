/*
 * Turns control panel numbers and receiver state into labels and colours, with no state kept
 * between calls.
 */
#include "app/ui/logic/control_panel_texts.h"

#include "app/ui/logic/trim_num.h"

#include <fmt/format.h>

namespace telvik::ui {

std::string mark_text(double mark) {
    return fmt::format("{:.0f}", mark);
}
std::string shift_text(double shift) {
    return fmt::format("{:.0f}", shift);
}
// Goes through trim_num because the speeds include both 45 and 45.45, which would look the same
// rounded to whole numbers.
std::string speed_text(double baud) {
    return fmt::format("{} baud", trim_num(baud));
}
std::string iir_text(double iir_bw) {
    return fmt::format("{:.0f} Hz", iir_bw);
}
std::string output_filter_text(double fc) {
    return fmt::format("{} Hz", trim_num(fc));
}
std::string stop_bits_text(double stop_bits) {
    return fmt::format("{}", stop_bits);
}

// The sum is rounded, not each part, so 2125.4 and 170.4 give 2296 Hz, not 2295.
std::string space_text(double mark, double shift) {
    return fmt::format("{:.0f} Hz", mark + shift);
}

// Matches the exact start, case included, so rewording a failure status elsewhere loses its error
// colour.
bool status_is_failure(std::string_view status) {
    return status.starts_with("Errore: ") || status.starts_with("Impossibile ");
}

std::string signal_level_text(double squelch_level) {
    return fmt::format("Livello segnale: {:.0f}", squelch_level);
}

std::string_view state_text(bool squelch_open) {
    return squelch_open ? SIGNAL_TEXT : LISTENING_TEXT;
}

Rgba state_colour(bool squelch_open) {
    return squelch_open ? SIGNAL_COLOUR : LISTENING_COLOUR;
}

std::string counts_text(std::uint64_t chars, std::uint64_t errors) {
    return fmt::format("car. {}  err. {}", chars, errors);
}

} // namespace telvik::ui
