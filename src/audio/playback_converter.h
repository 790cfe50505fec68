#pragma once

#include "audio/sample_queue.h"

#include <cstdint>
#include <span>
#include <vector>

namespace telvik {

// Fills the interleaved buffers of a playback device from the 11025 Hz queue: linear
// interpolation between the last two samples taken, the same value in every channel of a frame.
// When the queue runs dry it takes silence, so the sound fades to zero over one sample instead
// of holding the last value.
struct PlaybackConverter {
    PlaybackConverter(std::uint32_t device_rate, std::uint32_t channel_count);

    // Fills every whole frame of `out`; samples past the last whole frame are set to silence.
    // With a broken queue lock the buffer is silence and the state does not move.
    void fill(std::span<float> out, PlaybackQueue &queue);
    // As above; values clamped to -1..1, times 32767, truncated toward zero.
    void fill(std::span<std::int16_t> out, PlaybackQueue &queue);

    std::vector<float> mono; // scratch: one value per frame
    std::uint32_t channels;
    double step; // 11025 / device rate
    double phase = 0.0;
    float prev = 0.0f;
    float cur = 0.0f;

private:
    // Computes `frames` values into `mono`; false when the queue's lock is broken.
    bool render(std::size_t frames, PlaybackQueue &queue);
};

} // namespace telvik
