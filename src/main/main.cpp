#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/data_folder_claim.h"
#include "main/orderly_end.h"
#include "main/window.h"

#include <cstdio>

int main(int argc, char **argv) {
    using namespace telvik;
    OrderlyEnd orderly_end; // before any thread starts
    const auto screenshot = screenshot_path(argc, argv);
    const auto max_fps = max_fps_option(argc, argv);
    if (!max_fps) {
        std::fprintf(stderr, "telvik: %s\n", max_fps.error().c_str());
        return 2;
    }
    int status = 0;
    {
        // A screenshot run neither reads nor writes the data folder.
        std::optional<DataFolderLock> folder;
        if (!screenshot && !(folder = claim_data_folder()))
            return 1;
        WindowOptions options;
        if (*max_fps)
            options.max_fps = **max_fps;
        options.icon = ui::logo_rgba();
        options.background = screenshot.has_value();
        status = run_window(
            options, [&](TextureHost &textures) { return make_app_client(textures, screenshot); });
    }
    OrderlyEnd::finish();
    // Never 0 while the radio may still be transmitting.
    if (ended_with_cat_ptt_unconfirmed())
        return 1;
    return status;
}
