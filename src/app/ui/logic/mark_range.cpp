/*
 * Works out which Marks a shift leaves room for, and brings a given Mark or a clicked frequency
 * into that range. Both ways in go through mark_range first, because std::clamp needs lo <= hi.
 */
#include "app/ui/logic/mark_range.h"

#include <algorithm>
#include <cmath>

namespace telvik::ui {

std::optional<MarkRange> mark_range(double shift) {
    const MarkRange range{CONTROL_LOWEST_MARK_HZ, HIGHEST_SPACE_HZ - shift};
    // Written so that a NaN shift counts as empty too.
    if (!(range.hi >= range.lo))
        return std::nullopt;
    return range;
}

double pull_mark(double mark, double shift) {
    const auto range = mark_range(shift);
    if (!range || std::isnan(mark))
        return mark;
    return std::clamp(mark, range->lo, range->hi);
}

std::optional<double> mark_for_pointer(double f, double shift, bool secondary) {
    const auto range = mark_range(shift);
    if (secondary)
        f -= shift;
    if (!range || !std::isfinite(f))
        return std::nullopt;
    // Limited after rounding, so the result stays in range even if a bound is not a whole number.
    return std::clamp(std::round(f), range->lo, range->hi);
}

} // namespace telvik::ui
