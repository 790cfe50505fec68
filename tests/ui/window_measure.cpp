// Measures the real window: time from program start to the first frames, frames per second and
// processor use (all threads, the software renderer's included) while it runs.
//   window_measure [--screenshot PATH] [--seconds N] [--empty]
// Without --screenshot the window idles on the sound-card source (nothing to decode without a
// sound card) for N seconds after a 2 s warm-up; with it, the screenshot run is timed as is.
// --empty puts a client that draws nothing in the window: the cost of the window alone.

#include "app/ui/logo.h"
#include "main/app_client.h"
#include "main/command_line.h"
#include "main/window.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Figures {
    Clock::time_point start;
    double first_call = 0, first_shown = 0; // seconds after start
    int frames = 0;
    int measured_frames = 0;
    double measure_wall = 0, measure_cpu = 0;
};

class EmptyClient final : public telvik::ui::WindowClient {
public:
    void frame(telvik::ui::FrameInput &, telvik::ui::FrameOutput &) override {}
};

class MeasuringClient final : public telvik::ui::WindowClient {
public:
    MeasuringClient(std::unique_ptr<telvik::ui::WindowClient> inner, Figures &figures,
                    double seconds, bool screenshot)
        : inner_(std::move(inner)), figures_(figures), seconds_(seconds), screenshot_(screenshot) {}

    void frame(telvik::ui::FrameInput &input, telvik::ui::FrameOutput &output) override {
        ++figures_.frames;
        if (figures_.frames == 1)
            figures_.first_call = since(figures_.start);
        if (figures_.frames == 2) // the first frame has been rendered and swapped
            figures_.first_shown = since(figures_.start);
        const double t = since(figures_.start);
        if (!screenshot_ && !measuring_ && t > figures_.first_shown + 2.0 && figures_.frames > 2) {
            measuring_ = true;
            wall0_ = Clock::now();
            cpu0_ = cpu_seconds();
            frames0_ = figures_.frames;
        }
        inner_->frame(input, output);
        if (measuring_ && since(wall0_) >= seconds_) {
            figures_.measure_wall = since(wall0_);
            figures_.measure_cpu = cpu_seconds() - cpu0_;
            figures_.measured_frames = figures_.frames - frames0_;
            output.close = true;
        }
    }

private:
    std::unique_ptr<telvik::ui::WindowClient> inner_;
    Figures &figures_;
    double seconds_;
    bool screenshot_;
    bool measuring_ = false;
    Clock::time_point wall0_;
    double cpu0_ = 0;
    int frames0_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    Figures figures;
    figures.start = Clock::now();
    double seconds = 10;
    bool empty = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[i + 1]);
        empty = empty || std::string_view(argv[i]) == "--empty";
    }
    const auto screenshot = telvik::screenshot_path(argc, argv);

    telvik::WindowOptions options;
    options.icon = telvik::ui::logo_rgba();
    options.background = screenshot.has_value();
    const int status = telvik::run_window(options, [&](telvik::TextureHost &textures) {
        std::unique_ptr<telvik::ui::WindowClient> inner;
        if (empty)
            inner = std::make_unique<EmptyClient>();
        else
            inner = telvik::make_app_client(textures, screenshot);
        return std::make_unique<MeasuringClient>(std::move(inner), figures, seconds,
                                                 screenshot.has_value());
    });
    const double total = since(figures.start);
    std::printf("first frame begun      %.3f s after start\n", figures.first_call);
    std::printf("first frame on screen  %.3f s after start\n", figures.first_shown);
    if (screenshot) {
        std::printf("screenshot run         %.3f s, %d frames, %.1f frames/s overall\n", total,
                    figures.frames, figures.frames / total);
        std::printf("processor              %.2f s of CPU in all (%.0f %% of one core)\n",
                    cpu_seconds(), 100 * cpu_seconds() / total);
    } else if (figures.measure_wall > 0) {
        std::printf("idle                   %.1f frames/s over %.1f s\n",
                    figures.measured_frames / figures.measure_wall, figures.measure_wall);
        std::printf("processor              %.0f %% of one core (%.2f ms of CPU per frame)\n",
                    100 * figures.measure_cpu / figures.measure_wall,
                    1000 * figures.measure_cpu / figures.measured_frames);
    }
    return status;
}
