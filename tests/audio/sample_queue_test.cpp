#include "audio/capture_converter.h"
#include "audio/playback_converter.h"
#include "audio/sample_queue.h"

#include <gtest/gtest.h>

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

// The queue holds about three seconds: what does not fit is dropped, never written over.
TEST(PlaybackQueue, PushKeepsWhatFitsAndClearEmptiesAtOnce) {
    PlaybackQueue queue;
    const std::vector<float> block(CAPTURE_QUEUE_LIMIT, 0.1f);
    queue.push(block);
    const std::size_t held = queue.queued();
    EXPECT_GE(held, 5u * 11025 / 2);
    EXPECT_LT(held, block.size());
    queue.clear();
    EXPECT_EQ(queue.queued(), 0u);
    PlaybackConverter c(11025, 1);
    std::vector<float> out(4, 7.0f);
    EXPECT_EQ(c.fill(std::span(out), queue), 0u); // the dropped samples are skipped
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    const std::vector<float> fresh = {0.5f, 0.5f};
    queue.push(fresh); // room again once the consumer has skipped them
    EXPECT_EQ(queue.queued(), 2u);
}

TEST(SampleRing, WrapsAroundInOrderAndRefusesWhatDoesNotFit) {
    SampleRing ring(5); // eight places
    EXPECT_EQ(ring.capacity(), 8u);
    std::vector<float> in(6), out(8, -1.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i);
    EXPECT_EQ(ring.push(in), 6u);
    EXPECT_EQ(ring.pop(std::span(out).first(4)), 4u);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(10 + i);
    EXPECT_EQ(ring.push(in), 6u); // across the end of the buffer
    EXPECT_EQ(ring.space(), 0u);
    EXPECT_EQ(ring.push(in), 0u);
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.pop(out), 8u);
    EXPECT_EQ(out, (std::vector<float>{4, 5, 10, 11, 12, 13, 14, 15}));
    float one = 0.0f;
    EXPECT_FALSE(ring.pop(one));
}

TEST(SampleRing, DropAllEmptiesAtOnceAndTheConsumerSkipsTheDropped) {
    SampleRing ring(8);
    const std::vector<float> old = {1, 2, 3}, fresh = {7, 8};
    ring.push(old);
    ring.drop_all();
    EXPECT_EQ(ring.size(), 0u);
    ring.push(fresh);
    EXPECT_EQ(ring.size(), 2u);
    std::vector<float> out(8, -1.0f);
    EXPECT_EQ(ring.pop(out), 2u);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(ring.space(), 8u);
}

} // namespace
} // namespace telvik
