#pragma once

#include "app/platform.h"

#include <filesystem>
#include <optional>

namespace telvik {

// The desktop's own file chooser (GTK's native dialog, the desktop portal where one runs),
// modal until the operator answers. Nothing when cancelled or when GTK cannot start.
std::optional<std::filesystem::path> choose_file_to_open(const FileDialog &dialog);
std::optional<std::filesystem::path> choose_file_to_save(const FileDialog &dialog);

} // namespace telvik
