#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/window.h"

int main(int argc, char **argv) {
    using namespace telvik;
    const auto screenshot = screenshot_path(argc, argv);
    WindowOptions options;
    options.icon = ui::logo_rgba();
    options.background = screenshot.has_value();
    return run_window(options,
                      [&](TextureHost &textures) { return make_app_client(textures, screenshot); });
}
