#include "audio/capture_converter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace telvik {
namespace {

// 48 kHz stereo f32 in 480-frame buffers (10 ms, a common device period), converted to 11025 Hz.
// Items are device frames: the figure is how many seconds of device audio one core converts
// per second, times 48000.
std::vector<float> stereo_buffer() {
    std::vector<float> buffer;
    for (int i = 0; i < 480; ++i) {
        buffer.push_back(std::sin(static_cast<float>(i) * 0.13f));
        buffer.push_back(std::cos(static_cast<float>(i) * 0.07f));
    }
    return buffer;
}

void BM_CaptureConvert48kStereo(benchmark::State &state) {
    const std::vector<float> buffer = stereo_buffer();
    CaptureConverter c(48000, 2);
    for (auto _ : state) {
        auto out = c.convert(std::span<const float>(buffer));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_CaptureConvert48kStereo);

// The whole callback step, with the append under the queue's lock; the queue is emptied as the
// frame cycle would, about every 16 ms of audio.
void BM_CaptureCallback48kStereo(benchmark::State &state) {
    const std::vector<float> buffer = stereo_buffer();
    CaptureConverter c(48000, 2);
    CaptureQueue queue;
    int n = 0;
    for (auto _ : state) {
        c.process(std::span<const float>(buffer), queue);
        if (++n % 2 == 0)
            benchmark::DoNotOptimize(queue.take());
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_CaptureCallback48kStereo);

} // namespace
} // namespace telvik
