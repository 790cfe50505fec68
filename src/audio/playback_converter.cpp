#include "audio/playback_converter.h"

#include "dsp/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

std::size_t frames_in(double seconds, std::uint32_t device_rate) {
    return static_cast<std::size_t>(std::ceil(std::max(seconds, 0.0) * device_rate));
}

} // namespace

PlaybackConverter::PlaybackConverter(std::uint32_t device_rate, std::uint32_t channel_count,
                                     PlaybackStart start)
    : channels(std::max<std::uint32_t>(channel_count, 1)),
      step(static_cast<double>(SAMPLE_HZ) / std::max<std::uint32_t>(device_rate, 1)),
      steady_needed_(frames_in(start.steady_seconds, device_rate)),
      longest_(frames_in(start.longest_seconds, device_rate)),
      started_(steady_needed_ == 0 || longest_ == 0) {}

void PlaybackConverter::underflowed() {
    steady_ = 0;
}

bool PlaybackConverter::render(std::size_t frames, PlaybackQueue &queue) {
    mono.resize(frames);
    if (!started_) {
        started_ = steady_ >= steady_needed_ || waited_ >= longest_;
        if (!started_) {
            std::fill(mono.begin(), mono.end(), 0.0f);
            steady_ += frames;
            waited_ += frames;
            return true;
        }
    }
    // Held for the whole buffer so that push and clear never land halfway through it.
    return queue.locked([&](std::deque<float> &samples) {
        for (std::size_t f = 0; f < frames; ++f) {
            mono[f] = prev + static_cast<float>(phase) * (cur - prev);
            phase += step;
            while (phase >= 1.0) {
                float next = 0.0f;
                if (!samples.empty()) {
                    next = samples.front();
                    samples.pop_front();
                }
                phase -= 1.0;
                prev = cur;
                cur = next;
            }
        }
    });
}

void PlaybackConverter::fill(std::span<float> out, PlaybackQueue &queue) {
    const std::size_t frames = out.size() / channels;
    if (!render(frames, queue)) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f)
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * channels), channels, mono[f]);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(), 0.0f);
}

void PlaybackConverter::fill(std::span<std::int16_t> out, PlaybackQueue &queue) {
    const std::size_t frames = out.size() / channels;
    if (!render(frames, queue)) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        // NaN has no integer value: play it as silence.
        const float v = std::isnan(mono[f]) ? 0.0f : std::clamp(mono[f], -1.0f, 1.0f);
        const auto value = static_cast<std::int16_t>(std::trunc(v * 32767.0f));
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * channels), channels, value);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(),
              std::int16_t{0});
}

} // namespace telvik
