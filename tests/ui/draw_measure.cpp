// Not a test: measures what drawing one frame of the main window costs, headless (no GL), with
// every panel, the demonstration running and a full scope trail; with LOG_ENTRIES, also the log
// window open on a log that long.
//   draw_measure [FRAMES] [LOG_ENTRIES]
// Prints medians over five runs of FRAMES frames (default 2000), in microseconds per frame:
// the whole frame (application step, drawing, the toolkit's Render), the application step alone,
// and the difference, which is the drawing.
#include "headless_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double per_frame_us(Clock::duration d, int frames) {
    return std::chrono::duration<double, std::micro>(d).count() / frames;
}

} // namespace

int main(int argc, char **argv) {
    using namespace telvik;
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int log_entries = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;

    std::vector<double> whole, step;
    {
        test::HeadlessWindow w;
        w.app->select_source(Source::Demo);
        if (log_entries > 0) {
            QsoEntry e;
            e.call = "Q9TEST";
            e.date = "2024-05-01";
            e.time = "14:05";
            e.freq_khz = 14080.0;
            w.app->logbook.edit_entries().assign(static_cast<std::size_t>(log_entries), e);
            w.ui.show_log = true;
        }
        w.frames(120); // fills the scope trail and the waterfall
        if (w.app->scope.size() != SCOPE_POINTS) {
            std::fprintf(stderr, "scope trail not full: %zu points\n", w.app->scope.size());
            return 1;
        }
        for (int run = 0; run < 5; ++run) {
            auto t0 = Clock::now();
            for (int i = 0; i < frames; ++i)
                w.frame();
            whole.push_back(per_frame_us(Clock::now() - t0, frames));

            // The same kind of frame without drawing: the step on the same 60 Hz clock.
            FrameTime t = w.app->clock.now();
            t0 = Clock::now();
            for (int i = 0; i < frames; ++i) {
                t.mono += std::chrono::microseconds(16667);
                t.utc += std::chrono::microseconds(16667);
                w.app->step(t);
            }
            step.push_back(per_frame_us(Clock::now() - t0, frames));
        }
    }
    const double w_us = median(whole), s_us = median(step);
    std::printf("whole frame   %8.1f us\n", w_us);
    std::printf("step only     %8.1f us\n", s_us);
    std::printf("drawing       %8.1f us\n", w_us - s_us);
    return 0;
}
