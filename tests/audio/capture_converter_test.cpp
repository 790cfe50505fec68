/*
 * Feeds known buffers to a CaptureConverter and compares what comes out with values worked out by
 * hand or from a sine formula. One converter serves all the buffers of a case, because it carries
 * a sample over from one call to the next. At 11025 Hz the output must equal the first channel
 * exactly, one sample late; at other rates a small error is allowed.
 */
#include "audio/capture_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace telvik {
namespace {

// Converts `chunks` in turn and gathers the output, as the callback would over several buffers.
template <class T>
std::vector<float> convert_all(CaptureConverter &c, const std::vector<std::vector<T>> &chunks) {
    std::vector<float> out;
    for (const auto &chunk : chunks) {
        auto part = c.convert(std::span<const T>(chunk));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One row of the table below; each row gets a fresh converter, so no held sample leaks from one
// case into the next.
struct FirstChannelCase {
    const char *name;
    std::uint32_t channels;
    // Hides the sample type, so float, signed and unsigned rows fit in one table.
    std::function<std::vector<float>(CaptureConverter &)> run;
    std::vector<float> expected; // at 11025 Hz: the first channel, one sample late
};

TEST(CaptureConverter, KeepsTheFirstChannelConvertedToFloatOneSampleLate) {
    const std::vector<FirstChannelCase> cases = {
        {"f32 stereo keeps the left channel",
         2,
         [](CaptureConverter &c) {
             // The left samples are 0.5, -0.25, 1 and 0. The second buffer is there to push out
             // the 1 held from the first; its own 0 then stays inside.
             return convert_all<float>(c, {{0.5f, 9.0f, -0.25f, -9.0f, 1.0f, 9.0f}, {0.0f, 0.0f}});
         },
         {0.0f, 0.5f, -0.25f, 1.0f}},
        {"i16 divides by 32768",
         2,
         [](CaptureConverter &c) {
             return convert_all<std::int16_t>(c, {{16384, 1, -32768, 1, 32767, 1}, {0, 0}});
         },
         {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        {"u16 is centred on 32768",
         1,
         [](CaptureConverter &c) {
             // The first 0 is the converter's start and the second is 32768 itself. Then 0 gives
             // (0 - 32768) / 32768 = -1 and 49152 gives 16384 / 32768 = 0.5.
             return convert_all<std::uint16_t>(c, {{32768, 0, 49152, 65535}, {32768}});
         },
         {0.0f, 0.0f, -1.0f, 0.5f, 32767.0f / 32768.0f}},
        {"a short last group still gives its first sample",
         3,
         [](CaptureConverter &c) {
             // Seven values in groups of three leave 0.3 alone in the last group, which still
             // counts as a frame.
             return convert_all<float>(c, {{0.1f, 5, 5, 0.2f, 5, 5, 0.3f}, {0, 0, 0}});
         },
         {0.0f, 0.1f, 0.2f, 0.3f}},
    };
    for (const auto &tc : cases) {
        CaptureConverter c(11025, tc.channels);
        EXPECT_EQ(tc.run(c), tc.expected) << tc.name;
    }
}

TEST(CaptureConverter, At11025HzPassesSamplesThroughOneLateWhateverTheBufferSizes) {
    std::vector<float> input;
    for (int i = 0; i < 1000; ++i)
        input.push_back(std::sin(static_cast<float>(i) * 0.37f));
    CaptureConverter c(11025, 1);
    std::vector<float> out;
    // The lengths run 1, 4, 13, 6, 2, 7 and so on, between 1 and 17 and never 0, so pos always
    // advances. pos moves by the old length before the next one is computed.
    for (std::size_t pos = 0, len = 1; pos < input.size(); pos += len, len = len * 3 % 17 + 1) {
        auto part = c.convert(std::span(input).subspan(pos, std::min(len, input.size() - pos)));
        out.insert(out.end(), part.begin(), part.end());
    }
    std::vector<float> expected{0.0f};
    expected.insert(expected.end(), input.begin(), input.end() - 1);
    EXPECT_EQ(out, expected);
}

// One second of a tone on the left channel (a louder, different one on the right), delivered in
// uneven buffers: about 11025 samples must come out, following the left tone at its true pitch.
TEST(CaptureConverter, ResamplesOneSecondToAbout11025SamplesAtTheSamePitch) {
    constexpr double TONE = 300.0;
    // One rate lies below 11025 Hz and the others above, so both directions of conversion are
    // covered.
    for (std::uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
        std::vector<float> stereo;
        for (std::uint32_t i = 0; i < rate; ++i) {
            const double t = i / static_cast<double>(rate);
            stereo.push_back(static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * TONE * t)));
            stereo.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * 3100.0 * t)));
        }
        CaptureConverter c(rate, 2);
        std::vector<float> out;
        // Even lengths keep left and right in place from one buffer to the next; an odd one would
        // split a frame.
        const std::size_t buffers[] = {960, 64, 2, 1000, 442}; // whole stereo frames
        for (std::size_t pos = 0, n = 0; pos < stereo.size(); ++n) {
            const std::size_t len = std::min(buffers[n % 5], stereo.size() - pos);
            auto part = c.convert(std::span(stereo).subspan(pos, len));
            out.insert(out.end(), part.begin(), part.end());
            pos += len;
        }
        EXPECT_NEAR(static_cast<double>(out.size()), 11025.0, 1.0) << rate;
        // Output k stands for the input instant k * step, one device sample late.
        const double step = rate / 11025.0;
        double worst = 0.0;
        // The first outputs come from the converter's start: at 8000 Hz the step is about 0.726,
        // so k = 1 falls at -0.274 samples, before the tone begins.
        for (std::size_t k = 4; k < out.size(); ++k) {
            const double t = (static_cast<double>(k) * step - 1.0) / rate;
            const double want = 0.8 * std::sin(2 * std::numbers::pi * TONE * t);
            worst = std::max(worst, std::abs(out[k] - want));
        }
        // The right tone has amplitude 1, so even a little of it mixed into the output would
        // exceed this limit.
        EXPECT_LT(worst, 0.01) << rate;
    }
}

TEST(CaptureConverter, ProcessAppendsTheConvertedBufferToTheQueue) {
    CaptureConverter c(11025, 2);
    CaptureQueue queue;
    const std::vector<float> buffer = {0.5f, 1.0f, 0.25f, 1.0f};
    c.process(std::span<const float>(buffer), queue);
    // The 0.25 held from the first call comes out at the head of the second, giving 0, 0.5 and
    // then 0.25, 0.5.
    c.process(std::span<const float>(buffer), queue);
    EXPECT_EQ(queue.take(), (std::vector<float>{0.0f, 0.5f, 0.25f, 0.5f}));
}

} // namespace
} // namespace telvik
