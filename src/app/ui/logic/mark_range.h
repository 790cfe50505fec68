#pragma once

#include "dsp/tuning_limits.h"

#include <optional>

namespace telvik::ui {

// The Marks the tuning controls allow: CONTROL_LOWEST_MARK_HZ .. HIGHEST_SPACE_HZ - shift.
struct MarkRange {
    double lo = CONTROL_LOWEST_MARK_HZ, hi = HIGHEST_SPACE_HZ;
    bool operator==(const MarkRange &) const = default;
};

// Nothing when the shift leaves no room (only a hand-edited file holds such a shift).
std::optional<MarkRange> mark_range(double shift);

// `mark` pulled into the allowed range, or unchanged when the range is empty.
double pull_mark(double mark, double shift);

// The Mark that puts the Mark tone (or, for a secondary click, the Space tone) at frequency
// `f`: rounded half away from zero, then limited to the allowed range. Nothing when the range
// is empty or `f` is not a number, so the Mark stays.
std::optional<double> mark_for_pointer(double f, double shift, bool secondary);

} // namespace telvik::ui
