#pragma once

#include <filesystem>
#include <optional>

namespace telvik {

// The picture path of a screenshot run: the argument after the first "--screenshot" (argv[0],
// the program, is not an argument). Nothing when the option is absent or has no argument after
// it. Every other argument is ignored.
std::optional<std::filesystem::path> screenshot_path(int argc, const char *const *argv);

} // namespace telvik
