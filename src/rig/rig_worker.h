#pragma once

#include "rig/rig_backend.h"
#include "rig/rig_link.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace telvik {

struct RigTiming {
    std::chrono::milliseconds poll{1000};  // between readings of the radio
    std::chrono::milliseconds retry{3000}; // after a failed attempt or a lost link
    // How long destruction waits for the thread before leaving it to finish alone.
    std::chrono::milliseconds close_wait{5000};
};

// Rig control on a thread of its own: the backend's blocking calls never hold up the caller,
// who only posts requests and reads snapshots under one short-held mutex.
//
// Order of work on the thread: a changed connection request first (a keyed PTT is released
// before the old connection closes), then PTT, then tuning, then the periodic reading. A
// reading that fails counts as a lost link: the backend is closed and opened afresh after
// `retry`. If the link was lost with PTT keyed, the first command of the next connection
// releases it. Destruction releases PTT, closes and joins; a thread still stuck in a library
// call after `close_wait` is left to finish by itself.
class RigWorker final : public RigLink {
public:
    explicit RigWorker(RigBackendFactory factory, RigTiming timing = {});
    ~RigWorker() override;
    RigWorker(const RigWorker &) = delete;
    RigWorker &operator=(const RigWorker &) = delete;

    void connect(const RigOptions &options) override;
    void disconnect() override;
    RigStatus status() const override;
    std::uint64_t tune(double freq_hz) override;
    std::uint64_t set_ptt(bool on) override;

private:
    struct Core;
    std::shared_ptr<Core> core_;
    std::thread thread_; // last: starts once the core exists
};

} // namespace telvik
