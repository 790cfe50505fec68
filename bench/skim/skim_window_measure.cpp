// What the skimmer costs the real window: the window (GLFW, OpenGL, the software renderer under
// Xvfb) plays a band of 16 stations as a file, with the skimmer on or off, and reports the
// processor use of the whole process over the run. Run both and compare; see BENCHMARKS.md.
//   skim_window_measure --skimmer on|off [--seconds N] [--screenshot PATH]
// With --screenshot, a picture of the window instead (the band played eight times as fast, so
// the channels have text when it is taken), 8 stations at 170 Hz shift.
// 16 stations fit the passband only close together: 140 Hz apart at 85 Hz shift (the main
// receiver, and so the skimmer, set to that shift). A channel costs the same at any shift.

#include "app/rtty_app.h"
#include "app/ui/logo.h"
#include "app/ui/ui_state.h"
#include "main/app_client.h"
#include "main/window.h"
#include "skim/band_scene.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

telvik::BandScene band(double seconds, bool sixteen) {
    telvik::BandScene scene;
    scene.name = "16";
    scene.seconds = seconds;
    scene.seed = 7;
    for (int n = 0; n < (sixteen ? 16 : 8); ++n) {
        telvik::SceneStation st;
        st.call = "Q" + std::to_string(n % 9 + 1) + static_cast<char>('A' + n) + "SK";
        st.mark = sixteen ? 300.0 + 140.0 * n : 350.0 + 300.0 * n;
        st.snr_db = 12.0;
        st.shift = sixteen ? 85.0 : 170.0;
        scene.stations.push_back(st);
    }
    return scene;
}

} // namespace

int main(int argc, char **argv) {
    bool skimmer = true;
    double seconds = 20;
    std::optional<std::filesystem::path> screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--skimmer")
            skimmer = std::string(argv[i + 1]) == "on";
        else if (arg == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (arg == "--screenshot")
            screenshot = argv[i + 1];
    }
    const auto audio = telvik::render_scene(band(seconds + 10, !screenshot)).samples;
    const double shift = screenshot ? 170.0 : 85.0;
    std::size_t channels_seen = 0;
    telvik::WindowOptions options;
    options.icon = telvik::ui::logo_rgba();
    options.background = screenshot.has_value();
    const auto start = Clock::now();
    const double cpu0 = cpu_seconds();
    const int status = telvik::run_window(options, [&](telvik::TextureHost &textures) {
        return telvik::make_app_client(
            textures, screenshot,
            [&, started = false](telvik::RttyApp &app, telvik::ui::UiState &) mutable {
                if (!started) {
                    started = true;
                    app.source.close_input();
                    app.settings.demod.shift = shift;
                    app.settings.demod.mark = 350.0;
                    app.source.set_fast_play(screenshot.has_value());
                    app.settings.skimmer = skimmer;
                    app.settings.spot_port = 0; // a free port, whatever else runs here
                    app.source.load_file("band.wav", audio);
                    app.select_source(telvik::Source::File);
                }
                if (const telvik::Skimmer *s = app.skim.skimmer())
                    channels_seen = std::max(channels_seen, s->channels().size());
                if (std::chrono::duration<double>(Clock::now() - start).count() > seconds)
                    app.request_close();
            });
    });
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("skimmer %s: %.1f s, %zu channels at most, processor %.1f %% of one core\n",
                skimmer ? "on" : "off", wall, channels_seen, 100 * (cpu_seconds() - cpu0) / wall);
    return status;
}
