#pragma once

#include "app/platform.h"
#include "app/rgba_image.h"
#include "app/ui/window_client.h"

#include <cstdint>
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
    // Frames put on screen per second at most (0: no limit of its own); virtual displays
    // ignore the swap interval. The core steps at CORE_STEPS_PER_SECOND whatever this says.
    double max_fps = 60.0;
    // Keeps the picture between frames in a framebuffer of its own even where the back buffer
    // survives a swap (for tests of that path).
    bool own_framebuffer = false;
};

inline constexpr double CORE_STEPS_PER_SECOND = 60.0;

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize &) const = default;
};

// The inner size a window opens at: `wanted` where the screen's work area has room for it with
// the window manager's frame around it (`frame`: the frame's width and height together), the
// work area less the frame where it has not, never below `minimum`. A work area of zero size
// (none known) leaves `wanted`.
WindowSize fit_to_work_area(WindowSize wanted, WindowSize minimum, WindowSize work_area,
                            WindowSize frame);

// What the loop did, for measurements; counted from the window's opening.
struct WindowCounts {
    std::uint64_t steps = 0;  // calls of WindowClient::step
    std::uint64_t frames = 0; // toolkit frames run (WindowClient::frame)
    std::uint64_t drawn = 0;  // frames rendered and put on screen
};

// Builds the client once the window and its graphics context exist; the window owns it.
using ClientFactory = std::function<std::unique_ptr<ui::WindowClient>(TextureHost &)>;

// Opens the window, runs frames until it is closed (by the user or by the client) and tears
// everything down again, the client first. Returns 0, or 1 when the window cannot be opened (the
// reason goes to standard error).
int run_window(const WindowOptions &options, const ClientFactory &make_client,
               WindowCounts *counts = nullptr);

} // namespace telvik
