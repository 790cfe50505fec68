/*
 * Formats a number with two decimals and strips what carries no information.
 */
#include "app/ui/logic/trim_num.h"

#include <fmt/format.h>

namespace telvik {

std::string trim_num(double value) {
    std::string text = fmt::format("{:.2f}", value);
    // Zeros go first, and stop at the point: "170.00" becomes "170.", then "170".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace telvik
