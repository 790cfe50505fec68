#pragma once

#include "app/frame_time.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace telvik {

// The time of the frame being worked on, and the clock the top bar shows from it.
class FrameClock {
public:
    explicit FrameClock(FrameTime start) : now_(start) {}

    const FrameTime &now() const { return now_; }
    // Moves to `next`: the seconds since the last frame, at most `max_step_s` (none when the
    // clock went back).
    double advance(const FrameTime &next, double max_step_s) {
        const double dt =
            std::max(std::chrono::duration<double>(next.mono - now_.mono).count(), 0.0);
        if (second(next) != second(now_))
            ++changes_;
        now_ = next;
        return std::min(dt, max_step_s);
    }
    // Moves when the UTC clock's second changes.
    std::uint64_t changes() const { return changes_; }

private:
    static std::time_t second(const FrameTime &t) {
        return std::chrono::system_clock::to_time_t(t.utc);
    }

    FrameTime now_;
    std::uint64_t changes_ = 0;
};

} // namespace telvik
