#include "audio/capture_converter.h"

#include "dsp/sample_rate.h"

#include <algorithm>

namespace telvik {

CaptureConverter::CaptureConverter(std::uint32_t device_rate, std::uint32_t channel_count)
    // A rate of 0 would never advance the phase; a channel count of 0 would never advance at all.
    : channels(std::max<std::uint32_t>(channel_count, 1)),
      step(static_cast<double>(std::max<std::uint32_t>(device_rate, 1)) / SAMPLE_HZ) {}

// The first sample of each group of `channels` (a short last group still counts), resampled.
template <class T>
std::span<const float> CaptureConverter::convert_any(std::span<const T> interleaved) {
    mono.clear();
    converted.clear();
    for (std::size_t i = 0; i < interleaved.size(); i += channels) {
        mono.push_back(sample_value(interleaved[i]));
        resample_one(mono.back(), [&](float v) { converted.push_back(v); });
    }
    return converted;
}

std::span<const float> CaptureConverter::convert(std::span<const float> interleaved) {
    return convert_any(interleaved);
}

std::span<const float> CaptureConverter::convert(std::span<const std::int16_t> interleaved) {
    return convert_any(interleaved);
}

std::span<const float> CaptureConverter::convert(std::span<const std::uint16_t> interleaved) {
    return convert_any(interleaved);
}

} // namespace telvik
