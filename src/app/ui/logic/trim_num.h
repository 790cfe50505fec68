#pragma once

#include <string>

namespace telvik {

// A number for labels: two decimals, then trailing zeros and a trailing point dropped
// (45.45, 170, 22.5).
std::string trim_num(double value);

} // namespace telvik
