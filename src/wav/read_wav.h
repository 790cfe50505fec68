#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace telvik {

// Sample rates below this are refused: the resampled length would grow without bound.
inline constexpr std::uint32_t WAV_MIN_RATE = 1000;

// The first channel of a WAV file as samples at the internal rate, or an error text.
std::expected<std::vector<float>, std::string> read_wav(const std::filesystem::path &path);

// The same for the bytes of a whole file held in memory.
std::expected<std::vector<float>, std::string> parse_wav(std::span<const std::uint8_t> bytes);

} // namespace telvik
