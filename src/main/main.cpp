#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/data_folder_claim.h"
#include "main/image_file.h"
#include "main/orderly_end.h"
#include "main/window.h"

#include <cstdio>

int main(int argc, char **argv) {
    using namespace telvik;
    // Help, version and a bad command line need no display and start nothing.
    const auto line = parse_command_line(argc, argv);
    if (!line) {
        std::fprintf(stderr, "telvik: %s\n%s", line.error().c_str(), WINDOW_USAGE);
        return 2;
    }
    if (line->help)
        return std::fputs(WINDOW_USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (line->version)
        return std::printf("telvik %s\n", TELVIK_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    const auto &screenshot = line->screenshot;
    // Nine seconds of demonstration for a picture that could never be written.
    if (screenshot)
        if (const auto problem = image_format_problem(*screenshot)) {
            std::fprintf(stderr, "telvik: %s\n", problem->c_str());
            return 1;
        }
    OrderlyEnd orderly_end; // before any thread starts
    int status = 0;
    ScreenshotOutcome picture;
    {
        // A screenshot run neither reads nor writes the data folder.
        std::optional<DataFolderLock> folder;
        if (!screenshot && !(folder = claim_data_folder())) {
            OrderlyEnd::finish(); // the refusal's message box ended by a signal
            return 1;
        }
        WindowOptions options;
        if (line->max_fps)
            options.max_fps = *line->max_fps;
        options.icon = ui::logo_rgba();
        options.background = screenshot.has_value();
        status = run_window(options, [&](TextureHost &textures) {
            return make_app_client(textures, screenshot, {}, &picture);
        });
    }
    OrderlyEnd::finish();
    // Never 0 while the radio may still be transmitting.
    if (ended_with_cat_ptt_unconfirmed())
        return 1;
    // A screenshot run succeeds only with the picture on the disk.
    if (screenshot && status == 0 && (!picture || !picture->empty())) {
        std::fprintf(stderr, "telvik: %s\n",
                     picture ? picture->c_str()
                             : "nessuna immagine: la finestra si è chiusa prima di scriverla");
        status = 1;
    }
    return status;
}
