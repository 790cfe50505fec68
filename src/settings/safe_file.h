#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and writes for the data folder, made so that no failure can cost the user a
// file: writes never leave a half-written file behind, and a file we cannot use is moved aside
// rather than overwritten.
namespace telvik {

// The whole content of a file, or the system's error text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path &path);

// Replaces the file with `content`: written to a temporary file in the same folder, flushed to
// the disk and renamed over the old one, so the old file stays whole until the new one is
// complete. False (old file untouched, temporary removed) when anything fails.
bool write_file_atomically(const std::filesystem::path &path, std::string_view content);

// Renames an existing regular file aside as "<stem>-illeggibile-<UTC time><ext>" in the same
// folder (with a counter when that name is taken); the new path, or nullopt when there is no
// such file or the rename failed.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path &path);

} // namespace telvik
