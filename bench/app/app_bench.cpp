#include "app/contest.h"
#include "app/frame_time.h"
#include "app/rtty_app.h"
#include "app/ui/logic/tuning_display.h"
#include "audio/audio_io.h"
#include "dsp/gaussian_noise.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace telvik {
namespace {

// The application reads and writes its data folder; keep that away from the user's own.
struct ScratchAppData {
    std::filesystem::path root;
    ScratchAppData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-bench-XXXXXX");
        root = mkdtemp(pattern.data());
        setenv("APPDATA", root.c_str(), 1);
    }
    ~ScratchAppData() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Ten seconds of the demonstration signal with its noise, as the receiver gets it.
std::vector<float> demo_signal() {
    Modulator m = demo_modulator();
    m.start();
    for (int i = 0; i < 4; ++i)
        m.queue_text("CQ CQ CQ DE Q0DEMO Q0DEMO Q0DEMO PSE K\n");
    std::uint64_t rng = 12345;
    std::vector<float> out(SAMPLE_HZ * 10);
    for (auto &s : out)
        s = static_cast<float>(0.35 * (0.25 * gaussian(rng) + m.next()));
    return out;
}

void BM_ProcessBlockSpectrumAfc(benchmark::State &state) {
    ScratchAppData appdata;
    RttyApp app{Platform{}};
    app.settings.demod.afc = true;
    const auto signal = demo_signal();
    const std::span<const float> all(signal);
    std::size_t samples = 0;
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < all.size(); pos += MAX_BLOCK) {
            app.process_block(all.subspan(pos, std::min(MAX_BLOCK, all.size() - pos)));
            samples += std::min(MAX_BLOCK, all.size() - pos);
        }
        // Keep the text pane from growing across iterations.
        app.received.clear();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / SAMPLE_HZ, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBlockSpectrumAfc)->Unit(benchmark::kMillisecond);

// The scope's trail of the demonstration (1100 points) painted into its picture, as the window
// does for each new waterfall row instead of drawing 1100 lines.
void BM_ScopeTrailPicture(benchmark::State &state) {
    ScratchAppData appdata;
    RttyApp app{Platform{}};
    app.select_source(Source::Demo);
    FrameTime now = FrameTime::now();
    for (int i = 0; i < 120; ++i) {
        now.mono += std::chrono::milliseconds(16);
        app.step(now);
        app.end_frame();
    }
    const ui::TuningDisplay d = ui::tuning_display(1058, 54, 1352, 224);
    std::vector<ui::TrailSegment> trail;
    ui::LinePicture picture;
    for (auto _ : state) {
        ui::scope_trail(d, app.scope, app.scope_peak, trail);
        ui::paint_trail(d, trail, picture);
        benchmark::DoNotOptimize(picture.image.pixels.data());
    }
    state.counters["segments"] = static_cast<double>(trail.size());
}
BENCHMARK(BM_ScopeTrailPicture)->Unit(benchmark::kMicrosecond);

// One core frame at 60 frames per second with the demonstration as the source.
void BM_FrameStepDemo60fps(benchmark::State &state) {
    ScratchAppData appdata;
    RttyApp app{Platform{}};
    app.select_source(Source::Demo);
    FrameTime now = FrameTime::now();
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / 60.0));
    for (auto _ : state) {
        now.mono += frame;
        now.utc += std::chrono::duration_cast<std::chrono::system_clock::duration>(frame);
        app.step(now);
        app.end_frame();
    }
}
BENCHMARK(BM_FrameStepDemo60fps)->Unit(benchmark::kMicrosecond);

// A playback device that plays what a real one would between two frames.
class DrainingOutput : public AudioOutput {
public:
    void push(std::span<const float> samples) override {
        queue_.insert(queue_.end(), samples.begin(), samples.end());
    }
    void clear() override { queue_.clear(); }
    std::size_t queued() const override { return queue_.size(); }
    const std::string &device_name() const override { return name_; }
    std::uint64_t played() const override { return played_; }
    std::uint64_t underruns() const override { return 0; }
    std::optional<std::string> lost() const override { return std::nullopt; }
    double latency() const override { return 0.0; }
    void play(std::size_t n) {
        n = std::min(n, queue_.size());
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        played_ += n;
    }

private:
    std::deque<float> queue_;
    std::uint64_t played_ = 0;
    std::string name_ = "bench";
};

FrameTime advance(FrameTime now, double seconds) {
    const auto d = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    now.mono += d;
    now.utc += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    return now;
}

// A long text waiting to be sent, so the pump never runs dry during the measurement.
void queue_long_text(RttyApp &app) {
    if (app.transmit.queued() < 1000)
        for (int i = 0; i < 100; ++i)
            app.transmit.enqueue(U"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n");
}

// One core frame at 60 frames per second while sending by AFSK: the pump tops the playback
// queue up again (183 samples a frame after the first) and echoes what it hands out.
void BM_FrameStepTransmitAfsk60fps(benchmark::State &state) {
    ScratchAppData appdata;
    auto *device = new DrainingOutput;
    Platform platform;
    platform.open_output = [device](const std::optional<std::string> &) {
        return std::expected<std::unique_ptr<AudioOutput>, std::string>(
            std::unique_ptr<AudioOutput>(device));
    };
    RttyApp app{std::move(platform)};
    app.settings.tx_limit_minutes = 0; // the measurement may run for longer than the limit
    app.start_tx();
    FrameTime now = FrameTime::now();
    for (auto _ : state) {
        queue_long_text(app);
        now = advance(now, 1.0 / 60.0);
        device->play(SAMPLE_HZ / 60);
        app.step(now);
        app.end_frame();
        if (app.received.lines().size() > 100)
            app.received.clear();
    }
}
BENCHMARK(BM_FrameStepTransmitAfsk60fps)->Unit(benchmark::kMicrosecond);

// One core frame at 60 frames per second of the loop-back test: 183 samples generated, noise
// added and decoded.
void BM_FrameStepLoopback60fps(benchmark::State &state) {
    ScratchAppData appdata;
    RttyApp app{Platform{}};
    app.transmit.set_loopback(true);
    app.settings.tx_limit_minutes = 0;
    app.start_tx();
    FrameTime now = FrameTime::now();
    for (auto _ : state) {
        queue_long_text(app);
        now = advance(now, 1.0 / 60.0);
        app.step(now);
        app.end_frame();
        if (app.received.lines().size() > 100)
            app.received.clear();
    }
}
BENCHMARK(BM_FrameStepLoopback60fps)->Unit(benchmark::kMicrosecond);

// What the window asks of the log in every frame: is the row's callsign, and each of the six
// heard-callsign buttons, a duplicate? A 10 000-contact contest log on four bands, the
// callsigns looked for absent (the whole log is read each time).
void BM_DuplicateChecksPerFrame(benchmark::State &state) {
    std::vector<QsoEntry> log(10000);
    const double bands[] = {3580.0, 7040.0, 14085.0, 21080.0};
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i].call = "Q" + std::to_string(i % 10) + "A" + std::string(1, char('A' + i % 26)) +
                      std::string(1, char('A' + (i / 26) % 26));
        log[i].freq_khz = bands[i % 4];
        log[i].contest = "CQ-WW-RTTY";
    }
    const char *calls[] = {"Q9ZZZ", "Q8ZZZ", "Q7ZZZ", "Q6ZZZ", "Q5ZZZ", "Q4ZZZ", "Q3ZZZ"};
    for (auto _ : state)
        for (const char *call : calls)
            benchmark::DoNotOptimize(is_duplicate(log, call, 14085.0, "CQ-WW-RTTY"));
}
BENCHMARK(BM_DuplicateChecksPerFrame)->Unit(benchmark::kMicrosecond);

// The same through the index the window uses: the log unchanged from frame to frame.
void BM_DuplicateIndexPerFrame(benchmark::State &state) {
    std::vector<QsoEntry> log(10000);
    const double bands[] = {3580.0, 7040.0, 14085.0, 21080.0};
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i].call = "Q" + std::to_string(i % 10) + "A" + std::string(1, char('A' + i % 26)) +
                      std::string(1, char('A' + (i / 26) % 26));
        log[i].freq_khz = bands[i % 4];
        log[i].contest = "CQ-WW-RTTY";
    }
    const char *calls[] = {"Q9ZZZ", "Q8ZZZ", "Q7ZZZ", "Q6ZZZ", "Q5ZZZ", "Q4ZZZ", "Q3ZZZ"};
    DuplicateIndex index;
    for (auto _ : state)
        for (const char *call : calls)
            benchmark::DoNotOptimize(index.contains(log, 0, call, 14085.0, "CQ-WW-RTTY"));
}
BENCHMARK(BM_DuplicateIndexPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace telvik
