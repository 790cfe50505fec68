#pragma once

#include "audio/sample_queue.h"

#include <cstdint>
#include <span>
#include <vector>

namespace telvik {

// Turns the interleaved buffers of a capture device into the internal signal: its first channel
// only, linearly resampled to 11025 Hz with no filter before it. The state carries over from
// buffer to buffer, so the output does not depend on how the device splits its stream.
struct CaptureConverter {
    CaptureConverter(std::uint32_t device_rate, std::uint32_t channel_count);

    // Converts one buffer; the result stays valid until the next call.
    std::span<const float> convert(std::span<const float> interleaved);
    std::span<const float> convert(std::span<const std::int16_t> interleaved);
    std::span<const float> convert(std::span<const std::uint16_t> interleaved);

    // The whole callback step: converts one buffer and appends the result to `queue`.
    template <class T> void process(std::span<const T> interleaved, CaptureQueue &queue) {
        queue.append(convert(interleaved));
    }

    std::vector<float> mono;      // scratch: the first channel of the buffer
    std::vector<float> converted; // scratch: the same at 11025 Hz
    std::uint32_t channels;
    double step; // device rate / 11025
    double phase = 0.0;
    float prev = 0.0f;

private:
    std::span<const float> resample();
};

} // namespace telvik
