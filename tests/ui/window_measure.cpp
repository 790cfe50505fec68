// Measures the real window: time from program start to the first frames, then, for one case,
// toolkit frames run, frames put on screen and core steps per second, and processor use (all
// threads, the software renderer's included; the X server's own work is not counted).
//   window_measure [--case CASE] [--seconds N] [--max-fps N] [--screenshot PATH]
// Cases, measured for N seconds (default 10) after a 2 s warm-up:
//   idle       sound-card source with nothing arriving, no input
//   demo       the demonstration signal received
//   typing     about 6.7 characters a second typed into the transmit box (xdotool)
//   loopback   a transmission in the loop-back test that never runs out of text
//   empty      a client that draws nothing but asks for every frame: the window alone
// With --screenshot the screenshot run is timed as it is, whatever the case.

#include "app/rtty_app.h"
#include "app/ui/logo.h"
#include "app/ui/ui_state.h"
#include "main/app_client.h"
#include "main/window.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double WARM_UP_S = 2.0;
constexpr std::string_view SENTENCE = "cq cq de q0abc q0abc pse k ";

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
    std::uint64_t frames_seen = 0;
    telvik::WindowCounts counts; // filled by the window
    telvik::WindowCounts at_start, at_end;
    double wall = 0, cpu = 0;
};

class EmptyClient final : public telvik::ui::WindowClient {
public:
    void frame(telvik::ui::FrameInput &, telvik::ui::FrameOutput &) override {}
};

// Starts the measurement after the warm-up, ends it and closes the window after `seconds`.
class MeasuringClient final : public telvik::ui::WindowClient {
public:
    MeasuringClient(std::unique_ptr<telvik::ui::WindowClient> inner, Figures &figures,
                    double seconds, bool screenshot, std::string at_start)
        : inner_(std::move(inner)), figures_(figures), seconds_(seconds), screenshot_(screenshot),
          at_start_command_(std::move(at_start)) {}

    telvik::ui::StepChange step(const telvik::FrameTime &time) override {
        const telvik::ui::StepChange changed = inner_->step(time);
        if (screenshot_ || figures_.first_shown == 0)
            return changed;
        if (!measuring_ && since(figures_.start) > figures_.first_shown + WARM_UP_S) {
            measuring_ = true;
            wall0_ = Clock::now();
            cpu0_ = cpu_seconds();
            figures_.at_start = figures_.counts;
            if (!at_start_command_.empty())
                (void)std::system(at_start_command_.c_str());
        }
        if (measuring_ && !closing_ && since(wall0_) >= seconds_) {
            figures_.wall = since(wall0_);
            figures_.cpu = cpu_seconds() - cpu0_;
            figures_.at_end = figures_.counts;
            closing_ = true;
        }
        return closing_ ? telvik::ui::StepChange::Layout : changed;
    }

    void frame(telvik::ui::FrameInput &input, telvik::ui::FrameOutput &output) override {
        ++figures_.frames_seen;
        if (figures_.frames_seen == 1)
            figures_.first_call = since(figures_.start);
        if (figures_.frames_seen == 2) // the first frame has been rendered and swapped
            figures_.first_shown = since(figures_.start);
        inner_->frame(input, output);
        output.close = output.close || closing_;
    }

    void keys_while_waiting(const std::vector<telvik::ui::KeyPress> &keys) override {
        inner_->keys_while_waiting(keys);
    }

private:
    std::unique_ptr<telvik::ui::WindowClient> inner_;
    Figures &figures_;
    double seconds_;
    bool screenshot_;
    std::string at_start_command_;
    bool measuring_ = false, closing_ = false;
    Clock::time_point wall0_;
    double cpu0_ = 0;
};

// What each case does to the application before its steps.
telvik::AppStepHook case_hook(std::string_view name) {
    using telvik::RttyApp;
    using telvik::ui::UiState;
    if (name == "demo")
        return [](RttyApp &app, UiState &) {
            app.source.close_input();
            app.select_source(telvik::Source::Demo);
        };
    if (name == "typing")
        return [steps = 0](RttyApp &app, UiState &ui) mutable {
            app.source.close_input();
            // Once the window has the keyboard, the transmit box takes it.
            if (++steps == static_cast<int>(WARM_UP_S * telvik::CORE_STEPS_PER_SECOND))
                ui.tx_box.refocus = true;
        };
    if (name == "loopback")
        return [](RttyApp &app, UiState &) {
            app.source.close_input();
            if (!app.transmitting()) {
                app.transmit.set_loopback(true);
                app.start_tx();
            }
            if (app.transmit.current() && app.transmit.queued() < SENTENCE.size())
                app.transmit.enqueue(std::u32string(SENTENCE.begin(), SENTENCE.end()));
        };
    return [](RttyApp &app, UiState &) { app.source.close_input(); }; // idle
}

} // namespace

int main(int argc, char **argv) {
    Figures figures;
    figures.start = Clock::now();
    double seconds = 10;
    std::string name = "idle";
    telvik::WindowOptions options;
    options.icon = telvik::ui::logo_rgba();
    std::optional<std::filesystem::path> screenshot;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (arg == "--case")
            name = argv[i + 1];
        else if (arg == "--max-fps")
            options.max_fps = std::atof(argv[i + 1]);
        else if (arg == "--screenshot" && !screenshot)
            screenshot = argv[i + 1];
    }
    options.background = screenshot.has_value();
    if (!screenshot && name != "idle" && name != "demo" && name != "typing" && name != "loopback" &&
        name != "empty") {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    std::string at_start;
    if (name == "typing") {
        std::string text;
        while (text.size() < seconds * 7 + 20)
            text += SENTENCE;
        at_start = "xdotool search --sync --onlyvisible --name '^Telvik$' windowfocus --sync "
                   "type --delay 150 '" +
                   text + "' 2>/dev/null &";
    }

    const int status = telvik::run_window(
        options,
        [&](telvik::TextureHost &textures) {
            std::unique_ptr<telvik::ui::WindowClient> inner;
            if (name == "empty" && !screenshot)
                inner = std::make_unique<EmptyClient>();
            else
                inner = telvik::make_app_client(
                    textures, screenshot, screenshot ? telvik::AppStepHook{} : case_hook(name));
            return std::make_unique<MeasuringClient>(std::move(inner), figures, seconds,
                                                     screenshot.has_value(), at_start);
        },
        &figures.counts);
    const double total = since(figures.start);
    std::printf("first frame begun      %.3f s after start\n", figures.first_call);
    std::printf("first frame on screen  %.3f s after start\n", figures.first_shown);
    if (screenshot) {
        std::printf("screenshot run         %.3f s, %llu frames run, %llu on screen\n", total,
                    static_cast<unsigned long long>(figures.counts.frames),
                    static_cast<unsigned long long>(figures.counts.drawn));
        std::printf("processor              %.2f s of CPU in all (%.0f %% of one core)\n",
                    cpu_seconds(), 100 * cpu_seconds() / total);
    } else if (figures.wall > 0) {
        const auto rate = [&](std::uint64_t end, std::uint64_t begin) {
            return static_cast<double>(end - begin) / figures.wall;
        };
        std::printf("case %-8s           %.1f s measured, --max-fps %g\n", name.c_str(),
                    figures.wall, options.max_fps);
        std::printf("frames run             %.1f /s\n",
                    rate(figures.at_end.frames, figures.at_start.frames));
        std::printf("frames on screen       %.1f /s\n",
                    rate(figures.at_end.drawn, figures.at_start.drawn));
        std::printf("core steps             %.1f /s\n",
                    rate(figures.at_end.steps, figures.at_start.steps));
        std::printf("processor              %.1f %% of one core\n",
                    100 * figures.cpu / figures.wall);
    }
    return status;
}
