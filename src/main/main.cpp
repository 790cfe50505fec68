#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/data_folder_claim.h"
#include "main/window.h"

int main(int argc, char **argv) {
    using namespace telvik;
    const auto screenshot = screenshot_path(argc, argv);
    // A screenshot run neither reads nor writes the data folder.
    std::optional<DataFolderLock> folder;
    if (!screenshot && !(folder = claim_data_folder()))
        return 1;
    WindowOptions options;
    options.icon = ui::logo_rgba();
    options.background = screenshot.has_value();
    return run_window(options,
                      [&](TextureHost &textures) { return make_app_client(textures, screenshot); });
}
