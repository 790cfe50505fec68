#include "audio/sample_queue.h"

namespace telvik {

void CaptureQueue::append(std::span<const float> samples) {
    locked([&](std::vector<float> &queue) {
        if (queue.size() <= CAPTURE_QUEUE_LIMIT)
            queue.insert(queue.end(), samples.begin(), samples.end());
    });
}

std::vector<float> CaptureQueue::take() {
    std::vector<float> out;
    locked([&](std::vector<float> &queue) { out.swap(queue); });
    return out;
}

void PlaybackQueue::push(std::span<const float> samples) {
    locked([&](std::deque<float> &queue) {
        queue.insert(queue.end(), samples.begin(), samples.end());
    });
}

void PlaybackQueue::clear() {
    locked([](std::deque<float> &queue) { queue.clear(); });
}

} // namespace telvik
