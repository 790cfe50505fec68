#include "rig/rig_worker.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace telvik {

namespace {

constexpr const char *NOT_CONNECTED = "radio non collegata";
using Clock = std::chrono::steady_clock;

} // namespace

// What the caller and the thread share. The thread holds a share of its own, so a thread left
// behind in a stuck library call outlives the worker safely.
struct RigWorker::Core {
    Core(RigBackendFactory factory, RigTiming timing, PttGuardFactory guard)
        : factory_(std::move(factory)), timing_(timing), guard_factory_(std::move(guard)) {}
    void run();
    // A snapshot for a new request of connection: what the radio may still be doing stays.
    void restart_status(std::optional<RigOptions> options);

    const RigBackendFactory factory_;
    const RigTiming timing_;
    const PttGuardFactory guard_factory_;

    // Under `mutex_`.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_cv_;
    bool quit_ = false;
    bool ended_ = false; // run() has returned
    // Once asked to quit: whether the radio was known not to be keyed, decided before the
    // last (perhaps slow) close.
    bool decided_ = false;
    bool released_ = false;
    std::optional<RigOptions> wanted_; // none: no connection
    std::uint64_t generation_ = 0;     // counts connect and disconnect calls
    std::uint64_t tune_seq_ = 0;
    double tune_hz_ = 0.0;
    std::uint64_t ptt_seq_ = 0;
    bool ptt_wanted_ = false;
    RigStatus status_;
};

void RigWorker::Core::restart_status(std::optional<RigOptions> options) {
    RigStatus next;
    next.state = options ? RigState::Connecting : RigState::Off;
    next.ptt_done = status_.ptt_done;
    next.ptt_on = status_.ptt_on;
    next.busy_since = status_.busy_since;
    next.options = std::move(options);
    status_ = std::move(next);
}

RigWorker::RigWorker(RigBackendFactory factory, RigTiming timing, PttGuardFactory guard)
    : core_(std::make_shared<Core>(std::move(factory), timing, std::move(guard))),
      thread_([core = core_] { core->run(); }) {}

RigWorker::~RigWorker() {
    // A call stuck in the library (a network connect may take minutes) must not hold up the
    // closing window: past `close_wait` the thread finishes alone, releasing PTT if it can,
    // and the guardian stands by.
    bool asked = false;
    {
        std::lock_guard lock(core_->mutex_);
        asked = core_->quit_;
    }
    (void)shut_down(asked ? std::chrono::milliseconds(0) : core_->timing_.close_wait);
    if (thread_.joinable())
        thread_.detach();
}

bool RigWorker::shut_down(std::chrono::milliseconds wait) {
    std::unique_lock lock(core_->mutex_);
    core_->quit_ = true;
    core_->wake_.notify_all();
    const bool decided = core_->ended_cv_.wait_for(lock, wait, [this] { return core_->decided_; });
    const bool released = decided && core_->released_;
    const bool ended = core_->ended_;
    lock.unlock();
    if (ended && thread_.joinable())
        thread_.join();
    return released;
}

void RigWorker::connect(const RigOptions &options) {
    {
        std::lock_guard lock(core_->mutex_);
        core_->wanted_ = options;
        ++core_->generation_;
        core_->restart_status(options);
    }
    core_->wake_.notify_all();
}

void RigWorker::disconnect() {
    {
        std::lock_guard lock(core_->mutex_);
        core_->wanted_.reset();
        ++core_->generation_;
        core_->restart_status(std::nullopt);
    }
    core_->wake_.notify_all();
}

RigStatus RigWorker::status() const {
    std::lock_guard lock(core_->mutex_);
    return core_->status_;
}

std::uint64_t RigWorker::tune(double freq_hz) {
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(core_->mutex_);
        core_->tune_hz_ = freq_hz;
        seq = ++core_->tune_seq_;
    }
    core_->wake_.notify_all();
    return seq;
}

std::uint64_t RigWorker::set_ptt(bool on) {
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(core_->mutex_);
        core_->ptt_wanted_ = on;
        seq = ++core_->ptt_seq_;
    }
    core_->wake_.notify_all();
    return seq;
}

void RigWorker::Core::run() {
    std::unique_ptr<RigBackend> backend; // open while present
    std::uint64_t backend_generation = 0;
    bool keyed = false;                // the radio may be transmitting because we told it to
    std::unique_ptr<PttGuard> guard;   // stands by while keyed
    std::optional<RigOptions> guarded; // the connection of the radio that may be keyed
    std::uint64_t ptt_applied = 0, tune_applied = 0;
    Clock::time_point next_attempt{}, next_poll{};

    std::unique_lock lock(mutex_);
    // Runs `work` without the lock, so that requests and snapshots never wait for the radio.
    const auto unlocked = [&lock](auto &&work) {
        lock.unlock();
        auto result = work();
        lock.lock();
        return result;
    };
    // The same for a call that talks to the radio, which the snapshot shows as under way.
    const auto call = [&](auto &&work) {
        status_.busy_since = Clock::now();
        auto result = unlocked(work);
        status_.busy_since.reset();
        return result;
    };
    const auto keying = [&](const RigOptions &options) {
        if (!keyed)
            guarded = options;
        keyed = true;
        status_.ptt_on = true;
        if (!guard && guard_factory_)
            guard = unlocked([&] { return guard_factory_(options); });
    };
    // The radio said PTT off.
    const auto confirmed_off = [&] {
        keyed = false;
        status_.ptt_on = false;
        if (guard)
            unlocked([&] {
                guard->stand_down();
                return 0;
            });
        guard.reset();
    };
    // The connection is let go while the radio may still be keyed: the guardian takes over,
    // and the snapshot goes on saying the radio may be keyed.
    const auto let_go_keyed = [&] {
        keyed = false;
        status_.ptt_on = true;
        if (guard)
            unlocked([&] {
                guard->take_over();
                return 0;
            });
        guard.reset();
    };
    // Asked to quit: the outcome is known before the closing calls, which may take their time.
    const auto decide = [&](bool released) {
        if (decided_)
            return;
        decided_ = true;
        released_ = released;
        ended_cv_.notify_all();
    };
    const auto release = [&] {
        const bool off = !keyed || call([&] { return backend->set_ptt(false); }).has_value();
        if (quit_)
            decide(keyed ? off : !status_.ptt_on);
        call([&] {
            backend->close();
            return 0;
        });
        backend.reset();
        if (keyed)
            off ? confirmed_off() : let_go_keyed();
    };

    while (!quit_) {
        const std::uint64_t generation = generation_;
        if (backend && backend_generation != generation) {
            release();
            next_attempt = {};
            continue;
        }
        if (!wanted_) {
            if (keyed) // lost while keyed, and no connection wanted any more
                let_go_keyed();
            if (ptt_seq_ > ptt_applied) { // nothing to key
                ptt_applied = ptt_seq_;
                status_.ptt_done = ptt_applied;
                status_.ptt_error = NOT_CONNECTED;
            }
            wake_.wait(lock);
            continue;
        }
        if (!backend) {
            if (status_.state == RigState::Failed && ptt_seq_ > ptt_applied) {
                ptt_applied = ptt_seq_;
                status_.ptt_done = ptt_applied;
                status_.ptt_error = status_.error;
            }
            if (keyed && guarded != wanted_) // another radio now: this one is the guardian's
                let_go_keyed();
            if (Clock::now() < next_attempt) {
                wake_.wait_until(lock, next_attempt);
                continue;
            }
            const RigOptions options = *wanted_;
            auto fresh = unlocked([&] { return factory_(); });
            auto opened = call([&]() -> std::expected<void, std::string> {
                if (!fresh)
                    return std::unexpected(std::string("controllo radio non disponibile"));
                auto r = fresh->open(options);
                if (!r)
                    fresh->close();
                return r;
            });
            if (generation_ != generation) { // asked for something else meanwhile
                if (opened)
                    call([&] {
                        fresh->close();
                        return 0;
                    });
                continue;
            }
            if (!opened) {
                status_.state = RigState::Failed;
                status_.error = opened.error();
                status_.freq_hz.reset();
                status_.mode.clear();
                next_attempt = Clock::now() + (keyed ? timing_.keyed_retry : timing_.retry);
                continue;
            }
            backend = std::move(fresh);
            backend_generation = generation;
            status_.state = RigState::Connected;
            status_.error.clear();
            next_poll = Clock::now();
            if (keyed) { // lost while keyed: make sure the radio is back on receive
                if (call([&] { return backend->set_ptt(false); }))
                    confirmed_off();
            }
            continue;
        }

        if (ptt_seq_ > ptt_applied) {
            const std::uint64_t seq = ptt_seq_;
            const bool on = ptt_wanted_;
            if (on) // from the moment the command may reach the radio
                keying(*wanted_);
            auto done = call([&] { return backend->set_ptt(on); });
            bool released = !on && done.has_value();
            if (on && !done) // never leave it keyed as far as we can tell
                released = call([&] { return backend->set_ptt(false); }).has_value();
            if (released && keyed)
                confirmed_off();
            else if (released)
                status_.ptt_on = false;
            else
                status_.ptt_on = keyed;
            ptt_applied = seq;
            status_.ptt_done = seq;
            status_.ptt_error = done ? std::string() : done.error();
            // Closing meanwhile, and the radio did not take the release: that is the answer
            // (the release is tried once more on the way out, without anyone waiting).
            if (quit_ && keyed)
                decide(false);
            continue;
        }
        if (tune_seq_ > tune_applied) {
            const std::uint64_t seq = tune_seq_;
            const double hz = tune_hz_;
            const auto done = call([&] { return backend->tune(hz); });
            tune_applied = seq;
            status_.tune_error = done ? std::string() : done.error();
            next_poll = Clock::now(); // show the new frequency at once
            continue;
        }
        if (Clock::now() >= next_poll) {
            // A release the radio refused is asked for again, once per reading.
            if (keyed && !ptt_wanted_)
                if (call([&] { return backend->set_ptt(false); }))
                    confirmed_off();
            const auto reading = call([&] { return backend->read(); });
            if (generation_ != generation)
                continue;
            if (reading) {
                status_.freq_hz = reading->freq_hz;
                status_.mode = reading->mode;
                status_.tuned = tune_applied;
                ++status_.readings;
                next_poll = Clock::now() + timing_.poll;
            } else {
                status_.state = RigState::Failed;
                status_.error = reading.error();
                status_.freq_hz.reset();
                status_.mode.clear();
                // Closing now: a link that just failed is not asked for the release too.
                if (quit_)
                    decide(!keyed && !status_.ptt_on);
                call([&] {
                    backend->close();
                    return 0;
                });
                backend.reset();
                // Keyed: released on the next connection, tried again soon.
                next_attempt = Clock::now() + (keyed ? timing_.keyed_retry : timing_.retry);
            }
            continue;
        }
        wake_.wait_until(lock, next_poll);
    }
    if (backend)
        release();
    else if (keyed)
        let_go_keyed();
    decide(!status_.ptt_on);
    ended_ = true;
    ended_cv_.notify_all();
}

} // namespace telvik
