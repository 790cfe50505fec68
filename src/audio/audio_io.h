#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Queues what fits; the queue holds a few seconds, its producer keeps it far shorter.
    virtual void push(std::span<const float> samples) = 0;
    // Drops what waits in the queue; the device's own buffer still plays.
    virtual void clear() = 0;
    virtual std::size_t queued() const = 0;
    virtual const std::string &device_name() const = 0;
    // Samples the device has taken from the queue since the stream was opened.
    virtual std::uint64_t played() const = 0;
    // Underflows the device reported while it was playing queued samples, since the opening.
    virtual std::uint64_t underruns() const = 0;
    // Why the stream no longer plays (device unplugged, server gone, stream stopped), or
    // nothing while it runs.
    virtual std::optional<std::string> lost() const = 0;
    // Seconds from a sample leaving the queue to its sound at the device's output.
    virtual double latency() const = 0;
};

} // namespace telvik
