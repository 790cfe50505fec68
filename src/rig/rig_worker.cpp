#include "rig/rig_worker.h"

#include <utility>

namespace telvik {

namespace {

constexpr const char *NOT_CONNECTED = "radio non collegata";

} // namespace

RigWorker::RigWorker(RigBackendFactory factory, RigTiming timing)
    : factory_(std::move(factory)), timing_(timing), thread_([this] { run(); }) {}

RigWorker::~RigWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RigWorker::connect(const RigOptions &options) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = options;
        ++generation_;
        const std::uint64_t ptt_done = status_.ptt_done;
        status_ = RigStatus{};
        status_.state = RigState::Connecting;
        status_.ptt_done = ptt_done;
    }
    wake_.notify_all();
}

void RigWorker::disconnect() {
    {
        std::lock_guard lock(mutex_);
        wanted_.reset();
        ++generation_;
        const std::uint64_t ptt_done = status_.ptt_done;
        status_ = RigStatus{};
        status_.ptt_done = ptt_done;
    }
    wake_.notify_all();
}

RigStatus RigWorker::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::uint64_t RigWorker::tune(double freq_hz) {
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        tune_hz_ = freq_hz;
        seq = ++tune_seq_;
    }
    wake_.notify_all();
    return seq;
}

std::uint64_t RigWorker::set_ptt(bool on) {
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        ptt_wanted_ = on;
        seq = ++ptt_seq_;
    }
    wake_.notify_all();
    return seq;
}

void RigWorker::run() {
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
}

} // namespace telvik
