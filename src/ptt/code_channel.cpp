/*
 * One mutex guards the queue and both end flags, so a push is either queued before the end or
 * refused.
 */
#include "ptt/code_channel.h"

namespace telvik {

bool CodeChannel::push(std::uint8_t code) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || receiver_gone_)
            return false;
        codes_.push_back(code);
    }
    ready_.notify_one();
    return true;
}

std::optional<std::uint8_t> CodeChannel::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !codes_.empty() || closed_; });
    // Codes pushed before close() still come out first, in order.
    if (codes_.empty())
        return std::nullopt;
    const std::uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
}

void CodeChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // A take() asleep on an empty queue could otherwise wait forever, since no later push
    // succeeds.
    ready_.notify_all();
}

void CodeChannel::receiver_gone() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    codes_.clear();
}

} // namespace telvik
