/*
 * Moves audio samples between two threads through a ring addressed by growing counters. push()
 * copies samples in and then publishes the new count; pop() reads that count and copies them out,
 * so the counters alone hand the data over. CaptureQueue adds an all-or-nothing limit on top,
 * while PlaybackQueue takes whatever fits.
 */
#include "audio/sample_queue.h"

#include <algorithm>
#include <bit>

namespace telvik {

// The mask stands in for a modulo, which needs a power of two: 126633 requested samples become
// 131072.
SampleRing::SampleRing(std::size_t capacity)
    : buffer_(std::bit_ceil(std::max<std::size_t>(capacity, 1)), 0.0f), mask_(buffer_.size() - 1) {}

std::size_t SampleRing::size() const {
    const std::uint64_t read =
        std::max(read_.load(std::memory_order_acquire), skip_to_.load(std::memory_order_acquire));
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    return written > read ? static_cast<std::size_t>(written - read) : 0;
}

std::size_t SampleRing::space() const {
    // Dropped samples keep their room until the consumer has skipped them.
    const std::uint64_t used =
        written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire);
    return buffer_.size() - static_cast<std::size_t>(used);
}

std::size_t SampleRing::push(std::span<const float> samples) {
    const std::size_t n = std::min(samples.size(), space());
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i)
        buffer_[(written + i) & mask_] = samples[i];
    // Released after the copies, so a consumer that sees the new count also sees the samples.
    written_.store(written + n, std::memory_order_release);
    return n;
}

void SampleRing::drop_all() {
    skip_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

std::size_t SampleRing::pop(std::span<float> out) {
    std::uint64_t read = read_.load(std::memory_order_relaxed);
    // Loaded before written_, so the count read next is at least as large and the subtraction
    // cannot wrap.
    read = std::max(read, skip_to_.load(std::memory_order_acquire));
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), static_cast<std::size_t>(written - read));
    for (std::size_t i = 0; i < n; ++i)
        out[i] = buffer_[(read + i) & mask_];
    // Stored even when n is 0, which gives the room of dropped samples back to the producer.
    read_.store(read + n, std::memory_order_release);
    return n;
}

// Ten seconds and the largest buffer a device hands over at once, rounded up.
CaptureQueue::CaptureQueue() : ring_(CAPTURE_QUEUE_LIMIT + 16384) {}

bool CaptureQueue::room_for(std::size_t n) const {
    return ring_.size() <= CAPTURE_QUEUE_LIMIT && ring_.space() >= n;
}

void CaptureQueue::append(std::span<const float> samples) {
    if (room_for(samples.size()))
        ring_.push(samples);
}

std::vector<float> CaptureQueue::take() {
    std::vector<float> out(ring_.size());
    out.resize(ring_.pop(out));
    return out;
}

PlaybackQueue::PlaybackQueue() : ring_(32768) {}

std::size_t PlaybackQueue::push(std::span<const float> samples) {
    return ring_.push(samples);
}

} // namespace telvik
