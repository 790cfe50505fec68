#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace telvik {

// A sample list shared between the GUI thread and an audio callback thread, behind one mutex.
// An operation that fails (throws) while holding the lock breaks the lock for good: the content
// may be half-changed, so from then on every operation finds the queue empty and changes nothing.
template <class Container> class SampleQueue {
public:
    // Runs `f(content)` with the lock held. Returns false without calling `f` once the lock is
    // broken, and false (breaking it) when `f` throws.
    template <class F> bool locked(F &&f) {
        std::lock_guard lock(mutex_);
        if (broken_)
            return false;
        try {
            std::forward<F>(f)(samples_);
            return true;
        } catch (...) {
            broken_ = true;
            return false;
        }
    }

    bool broken() const {
        std::lock_guard lock(mutex_);
        return broken_;
    }

    // The number of samples waiting (0 once the lock is broken).
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return broken_ ? 0 : samples_.size();
    }

private:
    mutable std::mutex mutex_;
    Container samples_;
    bool broken_ = false;
};

// Above this many waiting samples (ten seconds at 11025 Hz) a capture buffer is dropped whole.
inline constexpr std::size_t CAPTURE_QUEUE_LIMIT = 110249;

// Filled by the capture callback, emptied once per frame by the GUI thread.
class CaptureQueue : public SampleQueue<std::vector<float>> {
public:
    // Appends all of `samples`, or none when more than CAPTURE_QUEUE_LIMIT already wait.
    void append(std::span<const float> samples);
    // Moves everything out, oldest first, leaving the queue empty.
    std::vector<float> take();
};

// Filled by the GUI thread, consumed from the front by the playback callback. Not bounded: its
// producer keeps it short.
class PlaybackQueue : public SampleQueue<std::deque<float>> {
public:
    void push(std::span<const float> samples);
    void clear();
};

} // namespace telvik
