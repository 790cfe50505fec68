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
    Core(RigBackendFactory factory, RigTiming timing)
        : factory_(std::move(factory)), timing_(timing) {}
    void run();

    const RigBackendFactory factory_;
    const RigTiming timing_;

    // Under `mutex_`.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_cv_;
    bool quit_ = false;
    bool ended_ = false;               // run() has returned
    std::optional<RigOptions> wanted_; // none: no connection
    std::uint64_t generation_ = 0;     // counts connect and disconnect calls
    std::uint64_t tune_seq_ = 0;
    double tune_hz_ = 0.0;
    std::uint64_t ptt_seq_ = 0;
    bool ptt_wanted_ = false;
    RigStatus status_;
};

RigWorker::RigWorker(RigBackendFactory factory, RigTiming timing)
    : core_(std::make_shared<Core>(std::move(factory), timing)),
      thread_([core = core_] { core->run(); }) {}

RigWorker::~RigWorker() {
    std::unique_lock lock(core_->mutex_);
    core_->quit_ = true;
    core_->wake_.notify_all();
    // A call stuck in the library (a network connect may take minutes) must not hold up the
    // closing window: past `close_wait` the thread finishes alone, releasing PTT if it can.
    const bool ended = core_->ended_cv_.wait_for(lock, core_->timing_.close_wait,
                                                 [this] { return core_->ended_; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void RigWorker::connect(const RigOptions &options) {
    {
        std::lock_guard lock(core_->mutex_);
        core_->wanted_ = options;
        ++core_->generation_;
        const std::uint64_t ptt_done = core_->status_.ptt_done;
        core_->status_ = RigStatus{};
        core_->status_.state = RigState::Connecting;
        core_->status_.ptt_done = ptt_done;
    }
    core_->wake_.notify_all();
}

void RigWorker::disconnect() {
    {
        std::lock_guard lock(core_->mutex_);
        core_->wanted_.reset();
        ++core_->generation_;
        const std::uint64_t ptt_done = core_->status_.ptt_done;
        core_->status_ = RigStatus{};
        core_->status_.ptt_done = ptt_done;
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
    bool keyed = false; // the radio may be transmitting because we told it to
    std::uint64_t ptt_applied = 0, tune_applied = 0;
    Clock::time_point next_attempt{}, next_poll{};

    std::unique_lock lock(mutex_);
    // Runs `call` without the lock, so that requests and snapshots never wait for the radio.
    const auto unlocked = [&lock](auto &&call) {
        lock.unlock();
        auto result = call();
        lock.lock();
        return result;
    };
    const auto release = [&] {
        unlocked([&] {
            if (keyed)
                (void)backend->set_ptt(false); // the best we can do; the link may be gone
            backend->close();
            return 0;
        });
        keyed = false;
        backend.reset();
    };

    while (!quit_) {
        const std::uint64_t generation = generation_;
        if (backend && backend_generation != generation) {
            release();
            next_attempt = {};
            continue;
        }
        if (!wanted_) {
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
            if (Clock::now() < next_attempt) {
                wake_.wait_until(lock, next_attempt);
                continue;
            }
            const RigOptions options = *wanted_;
            auto fresh = unlocked([&] { return factory_(); });
            auto opened = unlocked([&]() -> std::expected<void, std::string> {
                if (!fresh)
                    return std::unexpected(std::string("controllo radio non disponibile"));
                auto r = fresh->open(options);
                if (!r)
                    fresh->close();
                return r;
            });
            if (generation_ != generation) { // asked for something else meanwhile
                if (opened)
                    unlocked([&] {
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
                next_attempt = Clock::now() + timing_.retry;
                continue;
            }
            backend = std::move(fresh);
            backend_generation = generation;
            status_.state = RigState::Connected;
            status_.error.clear();
            next_poll = Clock::now();
            if (keyed) { // lost while keyed: make sure the radio is back on receive
                const auto off = unlocked([&] { return backend->set_ptt(false); });
                keyed = !off.has_value();
                if (off)
                    status_.ptt_on = false;
            }
            continue;
        }

        if (ptt_seq_ > ptt_applied) {
            const std::uint64_t seq = ptt_seq_;
            const bool on = ptt_wanted_;
            keyed = keyed || on; // from the moment the command may reach the radio
            auto done = unlocked([&] { return backend->set_ptt(on); });
            bool released = !on && done.has_value();
            if (on && !done) // never leave it keyed as far as we can tell
                released = unlocked([&] { return backend->set_ptt(false); }).has_value();
            if (released)
                keyed = false;
            status_.ptt_on = keyed;
            ptt_applied = seq;
            status_.ptt_done = seq;
            status_.ptt_error = done ? std::string() : done.error();
            continue;
        }
        if (tune_seq_ > tune_applied) {
            const std::uint64_t seq = tune_seq_;
            const double hz = tune_hz_;
            const auto done = unlocked([&] { return backend->tune(hz); });
            tune_applied = seq;
            status_.tune_error = done ? std::string() : done.error();
            next_poll = Clock::now(); // show the new frequency at once
            continue;
        }
        if (Clock::now() >= next_poll) {
            const auto reading = unlocked([&] { return backend->read(); });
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
                const bool was_keyed = keyed;
                unlocked([&] {
                    backend->close();
                    return 0;
                });
                backend.reset();
                keyed = was_keyed; // released on the next connection
                next_attempt = Clock::now() + timing_.retry;
            }
            continue;
        }
        wake_.wait_until(lock, next_poll);
    }
    if (backend)
        release();
    ended_ = true;
    ended_cv_.notify_all();
}

} // namespace telvik
