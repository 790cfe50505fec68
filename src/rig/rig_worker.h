#pragma once

#include "rig/cat_guard.h"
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
    // How long destruction waits for the thread before leaving it to finish alone: a call
    // stuck when the window closes, then the release (each at most RIGCTLD_TIMEOUT_MS for
    // rigctld).
    std::chrono::milliseconds close_wait{5000};
    // After a link lost with PTT keyed: the radio is released as soon as it answers again.
    std::chrono::milliseconds keyed_retry{250};
};

// Rig control on a thread of its own: the backend's blocking calls never hold up the caller,
// who only posts requests and reads snapshots under one short-held mutex.
//
// Order of work on the thread: a changed connection request first (a keyed PTT is released
// before the old connection closes), then PTT, then tuning, then the periodic reading. A
// reading that fails counts as a lost link: the backend is closed and opened afresh after
// `retry`. If the link was lost with PTT keyed, the first command of the next connection
// releases it; a release the radio refused is tried again with each reading. Destruction
// releases PTT, closes and joins; a thread still stuck in a library call after `close_wait` is
// left to finish by itself.
//
// While the radio may be keyed a guardian stands by (`guard`, see rig/cat_guard.h): stood down
// once the radio confirms PTT off, sent to work when the connection is let go while the radio
// may still be keyed, and left to notice by itself when this process ends first.
class RigWorker final : public RigLink {
public:
    explicit RigWorker(RigBackendFactory factory, RigTiming timing = {},
                       PttGuardFactory guard = {});
    ~RigWorker() override;
    RigWorker(const RigWorker &) = delete;
    RigWorker &operator=(const RigWorker &) = delete;

    void connect(const RigOptions &options) override;
    void disconnect() override;
    RigStatus status() const override;
    std::uint64_t tune(double freq_hz) override;
    std::uint64_t set_ptt(bool on) override;
    bool shut_down(std::chrono::milliseconds wait) override;

private:
    struct Core;
    std::shared_ptr<Core> core_;
    std::thread thread_; // last: starts once the core exists
};

} // namespace telvik
