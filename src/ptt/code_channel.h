#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace telvik {

// A first-in first-out queue of 5-bit codes from the UI thread to one keying thread. The
// sending side closes it; the receiving side says when it has gone.
class CodeChannel {
public:
    // False when the channel is closed or its receiver has gone.
    bool push(std::uint8_t code);
    // Waits for the next code; nothing once the channel is closed and empty.
    std::optional<std::uint8_t> take();
    void close();
    void receiver_gone();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::uint8_t> codes_;
    bool closed_ = false;
    bool receiver_gone_ = false;
};

} // namespace telvik
