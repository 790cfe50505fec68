#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/window.h"

#include <cstdio>

int main(int argc, char **argv) {
    using namespace telvik;
    const auto screenshot = screenshot_path(argc, argv);
    const auto max_fps = max_fps_option(argc, argv);
    if (!max_fps) {
        std::fprintf(stderr, "telvik: %s\n", max_fps.error().c_str());
        return 2;
    }
    WindowOptions options;
    if (*max_fps)
        options.max_fps = **max_fps;
    options.icon = ui::logo_rgba();
    options.background = screenshot.has_value();
    return run_window(options,
                      [&](TextureHost &textures) { return make_app_client(textures, screenshot); });
}
