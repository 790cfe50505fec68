#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ptt/ptt.h"
#include "ptt/sim_serial_port.h"

namespace telvik::test {

using namespace std::chrono_literals;

// A keyer clock under the test's control. Instant: every wait jumps the clock to its target,
// so a keyer runs through its schedule at once and its calls carry their exact times.
// Stepped: waits block until the test moves the clock.
class ManualTimer final : public KeyerTimer {
public:
    enum class Mode { Instant, Stepped };
    static constexpr SteadyTime START = SteadyTime{} + 1000s;

    // In Instant mode each wait may return `overshoot` after its target, as a real wake-up does.
    explicit ManualTimer(Mode mode, std::chrono::nanoseconds overshoot = {})
        : mode_(mode), overshoot_(overshoot) {}

    SteadyTime now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool wait_until(SteadyTime t, const std::atomic<bool> &stop, Precision) override {
        std::unique_lock lock(mutex_);
        if (mode_ == Mode::Instant) {
            if (now_ >= t)
                return true;
            if (stop)
                return false;
            now_ = t + overshoot_;
            return true;
        }
        ++waiting_;
        target_ = t;
        changed_.notify_all();
        bool reached = true;
        while (now_ < t) {
            if (stop) {
                reached = false;
                break;
            }
            // `stop` has no notification of its own: look at it now and then.
            changed_.wait_for(lock, 1ms);
        }
        --waiting_;
        return reached;
    }

    void thread_started() override { ++started_; }
    void thread_ending() override { ++ended_; }

    void advance(std::chrono::nanoseconds d) {
        {
            std::lock_guard lock(mutex_);
            now_ += d;
        }
        changed_.notify_all();
    }

    // Stepped mode: waits until a keying thread is blocked in wait_until.
    bool wait_for_waiter(std::chrono::milliseconds timeout = 2000ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return waiting_ > 0; });
    }

    // Stepped mode, after `advance`: waits (at most `timeout`) until a keying thread is blocked
    // again on a time still ahead, that is, it has done all that was due by now. A sleep of a
    // fixed length is not enough on a busy machine, where the thread may not have run at all.
    void settle(std::chrono::milliseconds timeout = 10ms) {
        std::unique_lock lock(mutex_);
        if (mode_ == Mode::Instant)
            return;
        if (started_ == ended_) { // none running, or one about to start or end: a moment for it
            lock.unlock();
            std::this_thread::sleep_for(200us);
            return;
        }
        changed_.wait_for(lock, timeout, [&] { return waiting_ > 0 && target_ > now_; });
    }

    int started() const { return started_; }
    int ended() const { return ended_; }

private:
    Mode mode_;
    std::chrono::nanoseconds overshoot_;
    std::mutex mutex_;
    std::condition_variable changed_;
    SteadyTime now_ = START;
    int waiting_ = 0;
    SteadyTime target_{}; // what the last wait was for
    std::atomic<int> started_{0}, ended_{0};
};

// A simulated port, its clock, and a Ptt opened on it.
struct SimRig {
    explicit SimRig(ManualTimer::Mode mode = ManualTimer::Mode::Instant,
                    std::chrono::nanoseconds overshoot = {})
        : timer(std::make_shared<ManualTimer>(mode, overshoot)),
          port(std::make_shared<SimPort>([t = timer] { return t->now(); })) {}

    Ptt open(std::optional<PttWire> line, bool invert, PttEnv env = {}) {
        if (!env.timer)
            env.timer = timer;
        auto ptt = Ptt::open("ttyUSB0", line, invert, sim_opener(port), std::move(env));
        EXPECT_TRUE(ptt.has_value());
        return std::move(*ptt);
    }

    // Drops the Ptt; its keying thread is joined on the way, so every share of the port is
    // gone when the drop returns.
    void drop(std::optional<Ptt> &ptt) {
        ptt.reset();
        ASSERT_EQ(port->open_handles(), 0) << "the keying thread outlived its Ptt";
    }

    std::shared_ptr<ManualTimer> timer;
    std::shared_ptr<SimPort> port;
};

// The line changes among the calls, in order, as (operation, level).
inline std::vector<std::pair<PortOp, bool>> line_changes(const std::vector<PortCall> &calls) {
    std::vector<std::pair<PortOp, bool>> out;
    for (const auto &c : calls)
        if (c.op == PortOp::SetRts || c.op == PortOp::SetDtr || c.op == PortOp::SetBreak)
            out.emplace_back(c.op, c.level);
    return out;
}

inline std::vector<PortCall> calls_of(const std::vector<PortCall> &calls, PortOp op) {
    std::vector<PortCall> out;
    for (const auto &c : calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

inline std::size_t count_of(const std::vector<PortCall> &calls, PortOp op) {
    return calls_of(calls, op).size();
}

} // namespace telvik::test
