#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "ptt/keyer_timer.h"

namespace telvik {
namespace {

using namespace std::chrono_literals;

// Below the priority of threaded interrupt handlers (50), so the serial driver itself is never
// held up by a spinning keyer, yet above every ordinary thread.
constexpr int REALTIME_PRIORITY = 20;
// Sleep while more than SPIN_WINDOW remains, waking EARLY before the edge; never sleep longer
// than SLICE at a time, so that a stop is noticed soon.
constexpr auto SPIN_WINDOW = 3ms;
constexpr auto EARLY = 2ms;
constexpr auto SLICE = 50ms;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// steady_clock counts CLOCK_MONOTONIC, so its time points are valid absolute sleep targets.
void sleep_until_abs(SteadyTime t) {
    const auto since = t.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - secs).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

class PreciseKeyerTimer final : public KeyerTimer {
public:
    explicit PreciseKeyerTimer(bool realtime) : realtime_(realtime) {}

    SteadyTime now() override { return std::chrono::steady_clock::now(); }

    bool wait_until(SteadyTime t, const std::atomic<bool> &stop, Precision precision) override {
        for (;;) {
            const SteadyTime n = now();
            if (n >= t)
                return true;
            if (stop)
                return false;
            const auto left = t - n;
            if (precision == Precision::Coarse)
                sleep_until_abs(left > SLICE ? n + SLICE : t);
            else if (left > SPIN_WINDOW)
                sleep_until_abs(left - EARLY > SLICE ? n + SLICE : t - EARLY);
            else
                cpu_relax();
        }
    }

    void thread_started() override {
        // Wake-ups as close to the requested moment as the kernel allows.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        if (realtime_) {
            sched_param param{};
            param.sched_priority = REALTIME_PRIORITY;
            // Refused without the privilege: the keyer then runs at normal priority.
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
    }

private:
    bool realtime_;
};

} // namespace

std::shared_ptr<KeyerTimer> precise_keyer_timer(bool realtime) {
    return std::make_shared<PreciseKeyerTimer>(realtime);
}

} // namespace telvik
