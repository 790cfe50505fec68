#pragma once

#include "rig/rig_backend.h"
#include "rig/rig_link.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace telvik {

struct RigTiming {
    std::chrono::milliseconds poll{1000};  // between readings of the radio
    std::chrono::milliseconds retry{3000}; // after a failed attempt or a lost link
};

// Rig control on a thread of its own: the backend's blocking calls never hold up the caller,
// who only posts requests and reads snapshots under one short-held mutex.
//
// Order of work on the thread: a changed connection request first (a keyed PTT is released
// before the old connection closes), then PTT, then tuning, then the periodic reading. A
// reading that fails counts as a lost link: the backend is closed and opened afresh after
// `retry`. If the link was lost with PTT keyed, the first command of the next connection
// releases it. Destruction releases PTT, closes and joins.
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
    using Clock = std::chrono::steady_clock;
    void run();

    const RigBackendFactory factory_;
    const RigTiming timing_;

    // Shared with the thread, under `mutex_`.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::optional<RigOptions> wanted_; // none: no connection
    std::uint64_t generation_ = 0;     // counts connect and disconnect calls
    std::uint64_t tune_seq_ = 0;
    double tune_hz_ = 0.0;
    std::uint64_t ptt_seq_ = 0;
    bool ptt_wanted_ = false;
    RigStatus status_;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace telvik
