#pragma once

#include "app/rgba_image.h"

#include <expected>
#include <filesystem>
#include <string>

namespace telvik {

// Writes `image` to `path` as PNG, BMP, TGA or JPEG, as the extension says (any letter case;
// .jpg and .jpeg). Missing parent folders are created. JPEG drops the alpha channel.
std::expected<void, std::string> write_image(const std::filesystem::path &path,
                                             const RgbaImage &image);

} // namespace telvik
