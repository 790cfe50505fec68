/*
 * Runs a converter on its own thread while the test thread works the other end of the same queue,
 * once for capture and once for playback. The samples are the whole numbers 1 to TOTAL, so a lost,
 * repeated or swapped one shows as a wrong value at its index. Each test joins its thread before
 * checking what was gathered.
 */
#include "audio/capture_converter.h"
#include "audio/playback_converter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace telvik {
namespace {

// Far below 2^24, so each number is exact as a float and can be compared with ==.
constexpr int TOTAL = 40000;

// A callback thread and the GUI thread working on one queue at once: every sample arrives once,
// in order.
TEST(AudioThreads, CaptureCallbackAndTakeLoseNothing) {
    CaptureQueue queue;
    std::atomic<bool> done{false};
    std::thread callback([&] {
        CaptureConverter c(11025, 1);
        std::vector<float> buffer;
        for (int i = 1; i <= TOTAL;) {
            buffer.clear();
            for (int n = 0; n < 37 && i <= TOTAL; ++n)
                buffer.push_back(static_cast<float>(i++));
            c.process(std::span<const float>(buffer), queue);
        }
        done = true;
    });
    std::vector<float> got;
    while (!done) {
        auto part = queue.take();
        got.insert(got.end(), part.begin(), part.end());
    }
    callback.join();
    // The loop may see done before it has taken the last buffers; after the join nothing more is
    // appended, so one take collects the rest.
    auto rest = queue.take();
    got.insert(got.end(), rest.begin(), rest.end());
    // The converter gives a 0 first and still holds the last input, so 1 to 40000 going in come
    // out as 0 to 39999.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(TOTAL));
    for (int i = 0; i < TOTAL; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<float>(i)) << i;
}

TEST(AudioThreads, PushAndPlaybackCallbackKeepTheOrder) {
    PlaybackQueue queue;
    std::atomic<bool> pushed{false};
    std::vector<float> played;
    std::thread callback([&] {
        PlaybackConverter c(11025, 1);
        std::vector<float> buffer(64);
        // pushed is read first: once it is true no push can follow, so an empty queue then really
        // is the end.
        while (!pushed || queue.queued() > 0) {
            c.fill(std::span(buffer), queue);
            // No pushed sample is 0, so zeros are silence from the start or an empty queue and are
            // left out.
            for (float v : buffer)
                if (v != 0.0f)
                    played.push_back(v);
        }
        for (int n = 0; n < 2; ++n) { // the two samples still in the converter
            c.fill(std::span(buffer), queue);
            for (float v : buffer)
                if (v != 0.0f)
                    played.push_back(v);
        }
    });
    std::vector<float> block;
    for (int i = 1; i <= TOTAL;) {
        block.clear();
        for (int n = 0; n < 50 && i <= TOTAL; ++n)
            block.push_back(static_cast<float>(i++));
        // A full ring takes what fits; the producer offers the rest again.
        for (std::span<const float> rest(block); !rest.empty();) {
            rest = rest.subspan(queue.push(rest));
            if (!rest.empty())
                std::this_thread::yield();
        }
    }
    pushed = true;
    callback.join();
    ASSERT_EQ(played.size(), static_cast<std::size_t>(TOTAL));
    for (int i = 0; i < TOTAL; ++i)
        ASSERT_EQ(played[static_cast<std::size_t>(i)], static_cast<float>(i + 1)) << i;
}

} // namespace
} // namespace telvik
