#pragma once

#include "audio/sample_queue.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace telvik {

// Fills the interleaved buffers of a playback device from the 11025 Hz queue: linear
// interpolation between the last two samples taken, the same value in every channel of a frame.
// When the queue runs dry it takes silence, so the sound fades to zero over one sample instead
// of holding the last value.
//
// A fresh stream of a sound server may take a few frames and then stall for a second or two, or
// race through frames while it recovers from underruns and drop them. So a stream can be made to
// start with silence, leaving the queue alone, until the device has taken frames steadily for a
// while; then the whole signal plays, late but with no gap.
struct PlaybackStart {
    double steady_seconds = 0.0;  // this much device time in a row with no underflow...
    double longest_seconds = 0.0; // ...or this much in all, whichever comes first
    bool operator==(const PlaybackStart &) const = default;
};

struct PlaybackConverter {
    PlaybackConverter(std::uint32_t device_rate, std::uint32_t channel_count,
                      PlaybackStart start = {});

    // The device reported an underflow before the buffer about to be filled. Restarts the
    // steady count while the stream is still starting; later ones change nothing.
    void underflowed();
    // True once the queue is being played. Like fill, for the callback's own thread.
    bool started() const { return started_; }

    // Fills every whole frame of `out`; samples past the last whole frame are set to silence.
    // Allocates nothing. Returns how many samples it took from the queue.
    std::size_t fill(std::span<float> out, PlaybackQueue &queue);
    // As above; values clamped to -1..1, times 32767, truncated toward zero.
    std::size_t fill(std::span<std::int16_t> out, PlaybackQueue &queue);

    std::uint32_t channels;
    double step; // 11025 / device rate
    double phase = 0.0;
    float prev = 0.0f;
    float cur = 0.0f;

private:
    std::size_t steady_needed_; // frames
    std::size_t longest_;       // frames
    std::size_t steady_ = 0;    // frames since the start or the last underflow
    std::size_t waited_ = 0;    // frames since the start
    bool started_;

    // Whether this buffer of `frames` still belongs to the silent start.
    bool starting(std::size_t frames);
    // The next frame's value.
    float next(PlaybackQueue &queue, std::size_t &taken);
};

} // namespace telvik
