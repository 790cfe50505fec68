#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// The name without a trailing "(hw:N,M)" part and the blanks before it; other names unchanged.
std::string_view without_hw_suffix(std::string_view name);

// The position in `names` of the device stored as `wanted`: the first exact match, else the one
// name that differs from it only in a trailing "(hw:N,M)" part (those numbers change when a USB
// sound card is plugged in again); nothing when several names would fit that way.
std::optional<std::size_t> find_device(const std::vector<std::string> &names,
                                       std::string_view wanted);

} // namespace telvik
