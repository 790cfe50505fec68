#pragma once

#include <chrono>

namespace telvik {

// The two clocks of one frame: monotonic for timing, UTC for what the operator reads.
// Tests drive frames with invented times; the window passes the real clocks.
struct FrameTime {
    std::chrono::steady_clock::time_point mono;
    std::chrono::system_clock::time_point utc;

    static FrameTime now() {
        return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    }
};

} // namespace telvik
