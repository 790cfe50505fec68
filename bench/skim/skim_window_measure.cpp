// What the skimmer costs the real window: the window (GLFW, OpenGL, the software renderer under
// Xvfb) plays a band of 16 stations as a file, with the skimmer on or off, and reports the
// processor use of the whole process over the run. Run both and compare; see BENCHMARKS.md.
//   skim_window_measure --skimmer on|off [--seconds N]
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
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

telvik::BandScene sixteen_stations(double seconds) {
    telvik::BandScene scene;
    scene.name = "16";
    scene.seconds = seconds;
    scene.seed = 7;
    for (int n = 0; n < 16; ++n) {
        telvik::SceneStation st;
        st.call = "Q" + std::to_string(n % 9 + 1) + static_cast<char>('A' + n) + "SK";
        st.mark = 300.0 + 140.0 * n;
        st.snr_db = 12.0;
        st.shift = 85.0;
        scene.stations.push_back(st);
    }
    return scene;
}

} // namespace

int main(int argc, char **argv) {
    bool skimmer = true;
    double seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--skimmer")
            skimmer = std::string(argv[i + 1]) == "on";
        else if (arg == "--seconds")
            seconds = std::atof(argv[i + 1]);
    }
    const auto audio = telvik::render_scene(sixteen_stations(seconds + 10)).samples;
    std::size_t channels_seen = 0;
    telvik::WindowOptions options;
    options.icon = telvik::ui::logo_rgba();
    const auto start = Clock::now();
    const double cpu0 = cpu_seconds();
    const int status = telvik::run_window(options, [&](telvik::TextureHost &textures) {
        return telvik::make_app_client(
            textures, std::nullopt,
            [&, started = false](telvik::RttyApp &app, telvik::ui::UiState &) mutable {
                if (!started) {
                    started = true;
                    app.input.reset();
                    app.settings.demod.shift = 85.0;
                    app.settings.demod.mark = 300.0;
                    app.settings.skimmer = skimmer;
                    app.settings.spot_port = 0; // a free port, whatever else runs here
                    app.play_samples = audio;
                    app.play_name = "band.wav";
                    app.select_source(telvik::Source::File);
                }
                if (const telvik::Skimmer *s = app.skim.skimmer())
                    channels_seen = std::max(channels_seen, s->channels().size());
                if (std::chrono::duration<double>(Clock::now() - start).count() > seconds)
                    app.close_requested = true;
            });
    });
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("skimmer %s: %.1f s, %zu channels at most, processor %.1f %% of one core\n",
                skimmer ? "on" : "off", wall, channels_seen, 100 * (cpu_seconds() - cpu0) / wall);
    return status;
}
