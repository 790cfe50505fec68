#pragma once

#include <cstdint>

namespace telvik {

// Baudot figures table: US teletype or ITA2 (European).
enum class CodeSet : std::uint8_t { Us = 0, Ita2 = 1 };

} // namespace telvik
