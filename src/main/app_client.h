#pragma once

#include "app/platform.h"
#include "app/ui/window_client.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace telvik {

class RttyApp;
namespace ui {
struct UiState;
}

// Runs before each of the application's core steps; measurements use it to set up a case.
using AppStepHook = std::function<void(RttyApp &, ui::UiState &)>;

// What became of a screenshot run's picture: nothing until the window tried to write it, then
// the error text (empty when it was written).
using ScreenshotOutcome = std::optional<std::string>;

// The application inside the window: RttyApp's frame step, and the drawing of the window. With
// `outcome`, the screenshot's write is reported there (it must outlive the client).
std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot,
                                                  AppStepHook before_step = {},
                                                  ScreenshotOutcome *outcome = nullptr);

// Whether a client ended with PTT by command unconfirmed: the radio may still be transmitting
// (its guardian goes on trying). The process should then end with status 1.
bool ended_with_cat_ptt_unconfirmed();

} // namespace telvik
