#pragma once

#include "app/rgba_image.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace telvik {

// Nothing when the path's extension names a format write_image knows (.png, .bmp, .tga, .jpg,
// .jpeg, any letter case), else the message for the operator.
std::optional<std::string> image_format_problem(const std::filesystem::path &path);

// Writes `image` to `path` in the format its extension names; JPEG drops the alpha channel.
// Missing parent folders are created. The file is replaced only once the whole picture is on
// the disk: on failure an old file is untouched and nothing is left. The error names the path.
std::expected<void, std::string> write_image(const std::filesystem::path &path,
                                             const RgbaImage &image);

} // namespace telvik
