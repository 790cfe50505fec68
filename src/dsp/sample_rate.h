#pragma once

#include <cstdint>

namespace telvik {

// The one internal rate of the program: every sample count is at this rate.
inline constexpr std::uint32_t SAMPLE_HZ = 11025;

} // namespace telvik
