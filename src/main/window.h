#pragma once

#include "app/platform.h"
#include "app/rgba_image.h"
#include "app/ui/window_client.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace telvik {

struct WindowOptions {
    std::string title = "Telvik";
    int width = 1360; // inner size, pixels
    int height = 860;
    int min_width = 1000;
    int min_height = 640;
    std::optional<RgbaImage> icon;
    // Opens without taking the keyboard focus and stays behind other windows, as far as the
    // window manager allows (screenshot runs).
    bool background = false;
    double max_fps = 60.0; // the loop's own cap; virtual displays ignore the swap interval
};

// Builds the client once the window and its graphics context exist; the window owns it.
using ClientFactory = std::function<std::unique_ptr<ui::WindowClient>(TextureHost &)>;

// Opens the window, runs frames until it is closed (by the user or by the client) and tears
// everything down again, the client first. Returns 0, or 1 when the window cannot be opened (the
// reason goes to standard error).
int run_window(const WindowOptions &options, const ClientFactory &make_client);

} // namespace telvik
