#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace telvik {

// Creates or replaces the file with `text`. The error names the path and gives the system's
// text; a failure part-way leaves what was written.
std::expected<void, std::string> write_text_file(const std::filesystem::path &path,
                                                 std::string_view text);

} // namespace telvik
