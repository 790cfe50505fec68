#include "audio/capture_converter.h"
#include "audio/playback_converter.h"
#include "audio/sample_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace telvik {
namespace {

TEST(CaptureQueue, DropsWholeBuffersOnceMoreThanTheLimitWait) {
    CaptureQueue queue;
    const std::vector<float> full(CAPTURE_QUEUE_LIMIT, 0.5f), more(100, 0.25f), one(1, 1.0f);
    queue.append(full);
    queue.append(more); // exactly at the limit: still taken, whole
    EXPECT_EQ(queue.queued(), CAPTURE_QUEUE_LIMIT + 100);
    queue.append(one); // above it: dropped
    const std::vector<float> taken = queue.take();
    ASSERT_EQ(taken.size(), CAPTURE_QUEUE_LIMIT + 100);
    EXPECT_EQ(taken.back(), 0.25f);
    EXPECT_EQ(queue.queued(), 0u);
    queue.append(one); // room again after a take
    EXPECT_EQ(queue.take(), one);
    EXPECT_TRUE(queue.take().empty());
}

TEST(PlaybackQueue, PushAppendsWithoutLimitAndClearEmptiesAtOnce) {
    PlaybackQueue queue;
    const std::vector<float> block(CAPTURE_QUEUE_LIMIT, 0.1f);
    queue.push(block);
    queue.push(block);
    EXPECT_EQ(queue.queued(), 2 * CAPTURE_QUEUE_LIMIT);
    queue.clear();
    EXPECT_EQ(queue.queued(), 0u);
    PlaybackConverter c(11025, 1);
    std::vector<float> out(4, 7.0f);
    c.fill(std::span(out), queue);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

// A failure while the lock is held leaves the content in doubt, so the queue stays unusable.
TEST(SampleQueue, AFailureWhileLockedBreaksTheQueueForGood) {
    CaptureQueue capture;
    PlaybackQueue playback;
    const std::vector<float> samples = {0.5f, 0.5f, 0.5f};
    capture.append(samples);
    playback.push(samples);
    auto fail = [](auto &) { throw std::runtime_error("failed"); };
    EXPECT_FALSE(capture.locked(fail));
    EXPECT_FALSE(playback.locked(fail));
    EXPECT_TRUE(capture.broken());
    EXPECT_TRUE(playback.broken());

    CaptureConverter in(11025, 1);
    in.process(std::span<const float>(samples), capture);
    EXPECT_TRUE(capture.take().empty());
    EXPECT_EQ(capture.queued(), 0u);

    playback.push(samples);
    playback.clear();
    EXPECT_EQ(playback.queued(), 0u);
    PlaybackConverter out(11025, 2);
    std::vector<float> buffer(8, 7.0f);
    out.fill(std::span(buffer), playback);
    EXPECT_EQ(buffer, std::vector<float>(8, 0.0f)); // silence, never stale memory
    EXPECT_EQ(out.phase, 0.0);
    bool called = false;
    EXPECT_FALSE(playback.locked([&](auto &) { called = true; }));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace telvik
