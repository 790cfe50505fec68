#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace telvik {

// A fixed ring of samples between one producer thread and one consumer thread. Neither side
// locks or allocates once it is built, so either may be an audio callback. Counters only grow;
// a sample's place in the ring is its count modulo the capacity.
class SampleRing {
public:
    // Room for at least `capacity` samples (rounded up to a power of two).
    explicit SampleRing(std::size_t capacity);
    SampleRing(const SampleRing &) = delete;
    SampleRing &operator=(const SampleRing &) = delete;

    std::size_t capacity() const { return buffer_.size(); }
    // Samples waiting, as either side sees them at the moment.
    std::size_t size() const;

    // Producer side.
    std::size_t space() const;
    // Appends what fits; returns how many were taken.
    std::size_t push(std::span<const float> samples);
    // Everything written so far is dropped: size() is 0 at once, and the consumer skips it at
    // its next pop.
    void drop_all();

    // Consumer side: takes up to `out.size()` samples; returns how many.
    std::size_t pop(std::span<float> out);
    bool pop(float &out) { return pop(std::span<float>(&out, 1)) == 1; }

private:
    std::vector<float> buffer_;
    std::size_t mask_;
    alignas(64) std::atomic<std::uint64_t> written_{0}; // the producer's
    alignas(64) std::atomic<std::uint64_t> read_{0};    // the consumer's
    alignas(64) std::atomic<std::uint64_t> skip_to_{0}; // the producer's: drop before this
};

// Above this many waiting samples (ten seconds at 11025 Hz) a capture buffer is dropped whole.
inline constexpr std::size_t CAPTURE_QUEUE_LIMIT = 110249;

// Filled by the capture callback, emptied once per frame by the GUI thread.
class CaptureQueue {
public:
    CaptureQueue();
    // Whether a buffer of `n` samples would be kept: at most CAPTURE_QUEUE_LIMIT wait, and it
    // fits.
    bool room_for(std::size_t n) const;
    // Appends all of `samples`, or none when there is no room for them.
    void append(std::span<const float> samples);
    // Appends with no check: the caller asked room_for first (the callback, chunk by chunk).
    void append_unchecked(std::span<const float> samples) { ring_.push(samples); }
    // Moves everything out, oldest first.
    std::vector<float> take();
    std::size_t queued() const { return ring_.size(); }

private:
    SampleRing ring_;
};

// Filled by the GUI thread, consumed from the front by the playback callback. It holds about
// three seconds; its producer keeps it far shorter.
class PlaybackQueue {
public:
    PlaybackQueue();
    // Queues what fits; returns how many were taken.
    std::size_t push(std::span<const float> samples);
    void clear() { ring_.drop_all(); }
    std::size_t queued() const { return ring_.size(); }
    // The consumer's side.
    bool pop(float &out) { return ring_.pop(out); }

private:
    SampleRing ring_;
};

} // namespace telvik
