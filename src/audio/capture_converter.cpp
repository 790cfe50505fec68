#include "audio/capture_converter.h"

#include "dsp/sample_rate.h"

#include <algorithm>

namespace telvik {

namespace {

// Keeps the first sample of each group of `channels`; a short last group still counts.
template <class T, class Convert>
void first_channel(std::span<const T> interleaved, std::uint32_t channels, std::vector<float> &mono,
                   Convert convert) {
    mono.clear();
    for (std::size_t i = 0; i < interleaved.size(); i += channels)
        mono.push_back(convert(interleaved[i]));
}

} // namespace

CaptureConverter::CaptureConverter(std::uint32_t device_rate, std::uint32_t channel_count)
    // A rate of 0 would never advance the phase; a channel count of 0 would never advance at all.
    : channels(std::max<std::uint32_t>(channel_count, 1)),
      step(static_cast<double>(std::max<std::uint32_t>(device_rate, 1)) / SAMPLE_HZ) {}

std::span<const float> CaptureConverter::convert(std::span<const float> interleaved) {
    first_channel(interleaved, channels, mono, [](float v) { return v; });
    return resample();
}

std::span<const float> CaptureConverter::convert(std::span<const std::int16_t> interleaved) {
    first_channel(interleaved, channels, mono,
                  [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });
    return resample();
}

std::span<const float> CaptureConverter::convert(std::span<const std::uint16_t> interleaved) {
    first_channel(interleaved, channels, mono, [](std::uint16_t v) {
        return static_cast<float>(static_cast<int>(v) - 32768) / 32768.0f;
    });
    return resample();
}

std::span<const float> CaptureConverter::resample() {
    converted.clear();
    for (float v : mono) {
        while (phase < 1.0) {
            converted.push_back(prev + static_cast<float>(phase) * (v - prev));
            phase += step;
        }
        phase -= 1.0;
        prev = v;
    }
    return converted;
}

} // namespace telvik
