/*
 * Resamples the queued signal to the device's rate, one interpolated value per frame copied to
 * each channel. Both fill versions first ask starting whether the buffer still belongs to the
 * silent start; if so they write zeros and leave queue and phase alone. Otherwise next produces
 * each frame, popping the queue whenever the phase passes a whole sample. The phase and the last
 * two samples persist between calls, so a buffer boundary leaves no seam.
 */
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
    // waited_ is kept, so repeated underflows cannot delay the sound beyond longest_.
    steady_ = 0;
}

bool PlaybackConverter::starting(std::size_t frames) {
    if (started_)
        return false;
    // Tested before this buffer is counted: with 2000 frames needed and buffers of 1024, two are
    // silent and the third plays.
    started_ = steady_ >= steady_needed_ || waited_ >= longest_;
    if (started_)
        return false;
    steady_ += frames;
    waited_ += frames;
    return true;
}

float PlaybackConverter::next(PlaybackQueue &queue, std::size_t &taken) {
    const float value = prev + static_cast<float>(phase) * (cur - prev);
    phase += step;
    // At 44100 Hz step is 0.25, so every fourth frame takes a sample; below 11025 Hz one frame may
    // take several.
    while (phase >= 1.0) {
        float sample = 0.0f;
        if (queue.pop(sample))
            ++taken;
        phase -= 1.0;
        prev = cur;
        cur = sample;
    }
    return value;
}

std::size_t PlaybackConverter::fill(std::span<float> out, PlaybackQueue &queue) {
    const std::size_t frames = out.size() / channels;
    std::size_t taken = 0;
    if (starting(frames)) {
        std::fill(out.begin(), out.end(), 0.0f);
        return 0;
    }
    for (std::size_t f = 0; f < frames; ++f)
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * channels), channels,
                    next(queue, taken));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(), 0.0f);
    return taken;
}

std::size_t PlaybackConverter::fill(std::span<std::int16_t> out, PlaybackQueue &queue) {
    const std::size_t frames = out.size() / channels;
    std::size_t taken = 0;
    if (starting(frames)) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        return 0;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const float v = next(queue, taken);
        // NaN has no integer value: play it as silence.
        const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
        // 0.5 gives 16383, and -1 gives -32767, so the cast cannot overflow.
        const auto value = static_cast<std::int16_t>(std::trunc(clamped * 32767.0f));
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * channels), channels, value);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(),
              std::int16_t{0});
    return taken;
}

} // namespace telvik
