#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace telvik {

// The picture path of a screenshot run: the argument after the first "--screenshot" (argv[0],
// the program, is not an argument). Nothing when the option is absent or has no argument after
// it. Every other argument is ignored.
std::optional<std::filesystem::path> screenshot_path(int argc, const char *const *argv);

inline constexpr int MAX_FPS_LIMIT = 1000;

// The frame cap of "--max-fps N" (the first one counts): a whole number from 1 to
// MAX_FPS_LIMIT. Nothing when the option is absent; the message for the operator when its value
// is missing or not such a number.
std::expected<std::optional<int>, std::string> max_fps_option(int argc, const char *const *argv);

} // namespace telvik
