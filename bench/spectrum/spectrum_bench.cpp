#include "spectrum/spectrum.h"
#include "spectrum/waterfall.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace telvik {
namespace {

constexpr double RATE = SAMPLE_HZ;

// A 170 Hz pair at 2125/2295 Hz in a little noise.
std::vector<float> signal(std::size_t n) {
    std::mt19937_64 rng(1);
    std::normal_distribution<double> gauss(0.0, 0.05);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        out[i] =
            static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 2125.0 * t) +
                               0.3 * std::sin(2.0 * std::numbers::pi * 2295.0 * t) + gauss(rng));
    }
    return out;
}

// One call per received sample; every 512th computes a row. Rows are taken as they come, as
// the receive pipeline does after each block.
void BM_SpectrumPush(benchmark::State &state) {
    const std::vector<float> samples = signal(64 * HOP);
    Spectrum s;
    std::size_t i = 0;
    for (auto _ : state) {
        if (s.push(samples[i])) {
            benchmark::DoNotOptimize(s.take_rows());
        }
        i = (i + 1) % samples.size();
    }
    // Seconds of audio handled per second of CPU: how many times faster than real time.
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpectrumPush);

// The AFC search of one row at the default sweep: 101 candidates around 2125 Hz.
void BM_BestPairSweep50(benchmark::State &state) {
    Spectrum s;
    for (float x : signal(40 * HOP)) {
        s.push(x);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.best_pair(2125.0 - 50.0, 2125.0 + 50.0, 170.0));
    }
}
BENCHMARK(BM_BestPairSweep50);

void BM_PaintOneRow(benchmark::State &state) {
    Spectrum s;
    for (float x : signal(8 * HOP)) {
        s.push(x);
    }
    const std::vector<std::vector<float>> rows{s.rows.back()};
    WaterfallImage image;
    for (auto _ : state) {
        paint_rows(image, rows, s.noise_floor - 6.0f);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_PaintOneRow);

} // namespace
} // namespace telvik
