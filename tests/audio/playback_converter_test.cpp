#include "audio/playback_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace telvik {
namespace {

std::vector<float> play(PlaybackConverter &c, PlaybackQueue &queue, std::size_t frames) {
    std::vector<float> out(frames * c.channels, 7.0f);
    c.fill(std::span(out), queue);
    return out;
}

TEST(PlaybackConverter, AnEmptyQueueFadesToSilenceOverOneSampleInsteadOfRepeating) {
    PlaybackConverter c(22050, 1);
    PlaybackQueue queue;
    const std::vector<float> ones(4, 1.0f);
    queue.push(ones);
    const std::vector<float> expected = {0, 0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0};
    EXPECT_EQ(play(c, queue, 16), expected);
    EXPECT_EQ(play(c, queue, 3), (std::vector<float>{0, 0, 0}));
}

TEST(PlaybackConverter, WritesEachFrameIntoEveryChannel) {
    struct Case {
        std::uint32_t channels;
        std::size_t buffer;
        std::vector<float> expected;
    };
    // At 11025 Hz a pushed sample plays two frames later.
    const std::vector<Case> cases = {
        {1, 4, {0, 0, 0.25f, -0.5f}},
        {2, 8, {0, 0, 0, 0, 0.25f, 0.25f, -0.5f, -0.5f}},
        {3, 11, {0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0, 0}}, // the partial frame is silent
    };
    for (const auto &tc : cases) {
        PlaybackConverter c(11025, tc.channels);
        PlaybackQueue queue;
        const std::vector<float> samples = {0.25f, -0.5f};
        queue.push(samples);
        std::vector<float> out(tc.buffer, 7.0f);
        c.fill(std::span(out), queue);
        EXPECT_EQ(out, tc.expected) << tc.channels << " channels";
    }
}

// Frames at 11025 Hz, so that one device frame is one queue sample.
constexpr double frames(int n) {
    return n / 11025.0;
}

// The silent start leaves the queue alone, so the signal plays whole once the stream has run
// steadily; an underflow while starting restarts the count, one after the start changes nothing.
TEST(PlaybackConverter, AFreshStreamWaitsForSteadyFramesBeforeTakingFromTheQueue) {
    PlaybackConverter c(11025, 1, PlaybackStart{frames(4), 1.0});
    PlaybackQueue queue;
    const std::vector<float> samples = {0.25f, 0.5f, 0.75f};
    queue.push(samples);
    EXPECT_EQ(play(c, queue, 2), (std::vector<float>{0, 0}));
    c.underflowed();
    EXPECT_EQ(play(c, queue, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(play(c, queue, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(queue.queued(), 3u);
    EXPECT_FALSE(c.started());
    EXPECT_EQ(play(c, queue, 4), (std::vector<float>{0, 0, 0.25f, 0.5f}));
    EXPECT_TRUE(c.started());
    c.underflowed();
    EXPECT_EQ(play(c, queue, 2), (std::vector<float>{0.75f, 0}));
}

TEST(PlaybackConverter, AStreamThatKeepsUnderflowingStartsAfterTheLongestWait) {
    PlaybackConverter c(11025, 2, PlaybackStart{1.0, frames(6)});
    PlaybackQueue queue;
    const std::vector<float> samples(8, 0.5f);
    queue.push(samples);
    std::vector<float> left;
    for (int b = 0; b < 5; ++b) {
        c.underflowed();
        const auto out = play(c, queue, 2);
        for (std::size_t i = 0; i < out.size(); i += 2)
            left.push_back(out[i]);
    }
    EXPECT_EQ(left, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f}));
}

// A NaN never reaches the integer conversion: it plays as silence, and so does the frame before
// it, which interpolates toward it.
TEST(PlaybackConverter, SignedSixteenBitClampsAndTruncatesTowardZero) {
    PlaybackConverter c(11025, 2);
    PlaybackQueue queue;
    const std::vector<float> samples = {2.0f, -2.0f, 0.5f, -0.5f, 0.99999f, -1.0f, NAN};
    queue.push(samples);
    std::vector<std::int16_t> out(18, 7);
    c.fill(std::span(out), queue);
    const std::vector<std::int16_t> expected = {0,      0,      0,     0,     32767,  32767,
                                                -32767, -32767, 16383, 16383, -16383, -16383,
                                                32766,  32766,  0,     0,     0,      0};
    EXPECT_EQ(out, expected);
}

// One second of a tone played on a 48 kHz device: the queue drains at 11025 samples per second
// of device time and the device hears the tone at its pitch, two queue samples late.
TEST(PlaybackConverter, DrainsAt11025HzOfDeviceTimeAtTheSamePitch) {
    constexpr double TONE = 300.0;
    std::vector<float> tone;
    for (int i = 0; i < 11025; ++i)
        tone.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * TONE * i / 11025.0)));
    PlaybackConverter c(48000, 2);
    PlaybackQueue queue;
    queue.push(tone);
    std::vector<float> left;
    for (int b = 0; b < 100; ++b) {
        auto out = play(c, queue, 480);
        for (std::size_t i = 0; i < out.size(); i += 2)
            left.push_back(out[i]);
    }
    EXPECT_NEAR(static_cast<double>(queue.queued()), 0.0, 2.0);
    double worst = 0.0;
    for (std::size_t k = 2 * 48000 / 11025 + 1; k + 100 < left.size(); ++k) {
        const double t = (static_cast<double>(k) * 11025.0 / 48000.0 - 2.0) / 11025.0;
        worst = std::max(worst, std::abs(left[k] - std::sin(2 * std::numbers::pi * TONE * t)));
    }
    EXPECT_LT(worst, 0.01);
}

} // namespace
} // namespace telvik
