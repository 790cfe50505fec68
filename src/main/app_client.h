#pragma once

#include "app/platform.h"
#include "app/ui/window_client.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace telvik {

// The application inside the window: RttyApp's frame step, then the drawing of the window.
std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot);

} // namespace telvik
