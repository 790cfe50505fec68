#include "audio/find_device.h"

#include <algorithm>

namespace telvik {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes one or more digits ending at `end` (exclusive), returning where they start.
std::optional<std::size_t> digits_before(std::string_view s, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && is_digit(s[start - 1]))
        --start;
    if (start == end)
        return std::nullopt;
    return start;
}

} // namespace

std::string_view without_hw_suffix(std::string_view name) {
    if (!name.ends_with(')'))
        return name;
    const auto minor = digits_before(name, name.size() - 1);
    if (!minor || *minor == 0 || name[*minor - 1] != ',')
        return name;
    const auto major = digits_before(name, *minor - 1);
    constexpr std::string_view OPEN = "(hw:";
    if (!major || !name.substr(0, *major).ends_with(OPEN))
        return name;
    std::size_t end = *major - OPEN.size();
    while (end > 0 && name[end - 1] == ' ')
        --end;
    return name.substr(0, end);
}

std::optional<std::size_t> find_device(const std::vector<std::string> &names,
                                       std::string_view wanted) {
    if (auto it = std::ranges::find(names, wanted); it != names.end())
        return static_cast<std::size_t>(it - names.begin());
    // With two identical cards (one per radio) and the stored one missing, the other one is
    // someone else's radio: only a single candidate may stand in.
    const std::string_view base = without_hw_suffix(wanted);
    std::optional<std::size_t> only;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (without_hw_suffix(names[i]) != base)
            continue;
        if (only)
            return std::nullopt;
        only = i;
    }
    return only;
}

} // namespace telvik
