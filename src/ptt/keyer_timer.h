#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace telvik {

using SteadyTime = std::chrono::steady_clock::time_point;

// Time as a keying thread sees it: the clock, waiting for a moment, and what the thread asks of
// the system while it keys. The real one sleeps and spins on the monotonic clock; tests run
// the keyers on a clock they control.
class KeyerTimer {
public:
    enum class Precision : std::uint8_t {
        Coarse, // a plain sleep is enough
        Edge,   // a line edge: sleep until shortly before, then spin
    };

    virtual ~KeyerTimer() = default;
    virtual SteadyTime now() = 0;
    // Returns once now() >= t (true), or false as soon as `stop` is seen set.
    virtual bool wait_until(SteadyTime t, const std::atomic<bool> &stop, Precision precision) = 0;
    // Called by a keying thread when it starts and when it ends.
    virtual void thread_started() {}
    virtual void thread_ending() {}
};

// The monotonic clock with absolute sleeps ending about 2 ms before an edge and a spin for the
// rest. With `realtime`, a keying thread asks for real-time scheduling at its start and goes
// on without it when the system refuses.
std::shared_ptr<KeyerTimer> precise_keyer_timer(bool realtime = true);

} // namespace telvik
