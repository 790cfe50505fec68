#pragma once

#include "audio/sample_queue.h"

#include <array>
#include <cmath>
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

    // The whole callback step: converts one buffer and appends the result to `queue`, all of
    // it or (no room) none; the state moves on either way. Allocates nothing.
    template <class T> void process(std::span<const T> interleaved, CaptureQueue &queue) {
        const std::size_t frames = (interleaved.size() + channels - 1) / channels;
        const bool keep = queue.room_for(
            static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / step)) + 1);
        std::array<float, 256> chunk;
        std::size_t n = 0;
        for (std::size_t i = 0; i < interleaved.size(); i += channels) {
            resample_one(sample_value(interleaved[i]), [&](float v) {
                chunk[n++] = v;
                if (n == chunk.size()) {
                    if (keep)
                        queue.append_unchecked(chunk);
                    n = 0;
                }
            });
        }
        if (keep && n > 0)
            queue.append_unchecked(std::span<const float>(chunk.data(), n));
    }

    std::vector<float> mono;      // scratch: the first channel of the buffer
    std::vector<float> converted; // scratch: the same at 11025 Hz
    std::uint32_t channels;
    double step; // device rate / 11025
    double phase = 0.0;
    float prev = 0.0f;

private:
    static float sample_value(float v) { return v; }
    static float sample_value(std::int16_t v) { return static_cast<float>(v) / 32768.0f; }
    static float sample_value(std::uint16_t v) {
        return static_cast<float>(static_cast<int>(v) - 32768) / 32768.0f;
    }
    // One device sample in; every 11025 Hz sample that falls before it goes to `out`.
    template <class Out> void resample_one(float v, Out &&out) {
        while (phase < 1.0) {
            out(prev + static_cast<float>(phase) * (v - prev));
            phase += step;
        }
        phase -= 1.0;
        prev = v;
    }
    template <class T> std::span<const float> convert_any(std::span<const T> interleaved);
};

} // namespace telvik
