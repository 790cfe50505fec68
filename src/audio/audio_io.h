#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvik {

// An open capture stream as the application holds it: samples arrive at 11025 Hz, mono.
class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Every sample captured since the last call, oldest first.
    virtual std::vector<float> take() = 0;
    // The device's name as the audio library reports it (empty if it could not be read).
    virtual const std::string &device_name() const = 0;
    // The device's own sample rate in Hz.
    virtual std::uint32_t rate() const = 0;
};

// An open playback stream: samples pushed at 11025 Hz, mono, are played in order.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void push(std::span<const float> samples) = 0;
    // Drops what waits in the queue; the device's own buffer still plays.
    virtual void clear() = 0;
    virtual std::size_t queued() const = 0;
    virtual const std::string &device_name() const = 0;
};

} // namespace telvik
