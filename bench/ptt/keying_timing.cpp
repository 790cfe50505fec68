// Measures the software FSK keyer: the error of every line edge against its ideal moment and
// the CPU time the keying thread uses. Runs on the simulated port, which stamps each call.
//
//   keying_timing [--chars N] [--baud B] [--stop S] [--no-rt] [--load N]
//
// --no-rt keys without asking for real-time scheduling (as an unprivileged user would);
// --load N starts N processes that spin for the whole run and ends them by PID afterwards.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ptt/fsk_keyer.h"
#include "ptt/ptt.h"
#include "ptt/sim_serial_port.h"

using namespace telvik;
using namespace std::chrono_literals;

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Busy and stolen time of all processors, from /proc/stat, in clock ticks.
struct CpuTicks {
    double busy = 0, steal = 0, total = 0;
};
CpuTicks machine_ticks() {
    CpuTicks t;
    if (std::FILE *f = std::fopen("/proc/stat", "r")) {
        double v[8] = {};
        if (std::fscanf(f, "cpu %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7]) == 8) {
            t.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
            t.steal = v[7];
            t.total = t.busy + v[3] + v[4];
        }
        std::fclose(f);
    }
    return t;
}

double percentile(std::vector<double> v, double p) {
    std::ranges::sort(v);
    const auto i = static_cast<std::size_t>(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

} // namespace

int main(int argc, char **argv) {
    int chars = 200, load = 0;
    double baud = 45.45, stop = 1.5;
    bool realtime = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--chars" && i + 1 < argc)
            chars = std::max(2, std::atoi(argv[++i]));
        else if (a == "--baud" && i + 1 < argc)
            baud = std::atof(argv[++i]);
        else if (a == "--stop" && i + 1 < argc)
            stop = std::atof(argv[++i]);
        else if (a == "--load" && i + 1 < argc)
            load = std::atoi(argv[++i]);
        else if (a == "--no-rt")
            realtime = false;
        else {
            std::fprintf(stderr,
                         "usage: %s [--chars N] [--baud B] [--stop S] [--no-rt] [--load N]\n",
                         argv[0]);
            return 2;
        }
    }

    std::vector<pid_t> spinners;
    for (int i = 0; i < load; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long x = 0;
            for (;;) {
                x = x + 1;
            }
        }
        if (pid > 0)
            spinners.push_back(pid);
    }
    if (load > 0)
        std::this_thread::sleep_for(500ms); // let the load settle on every core

    auto port = std::make_shared<SimPort>();
    PttEnv env;
    env.timer = precise_keyer_timer(realtime);
    std::optional<Ptt> ptt = *Ptt::open("sim", PttWire::Rts, false, sim_opener(port), env);
    if (auto started = ptt->start_soft_fsk(baud, stop, FskWire::TxD, false); !started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    std::this_thread::sleep_for(50ms);
    port->clear_calls();

    // A fixed mixture of codes, so that edges of every kind occur.
    std::uint32_t seed = 12345;
    const CpuTicks ticks0 = machine_ticks();
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int c = 0; c < chars; ++c) {
        seed = seed * 1664525u + 1013904223u;
        ptt->send_code(static_cast<std::uint8_t>(seed >> 27));
    }
    const double bit = 1.0 / std::max(baud, 1.0);
    const double char_bits = 6.0 + stop;
    // Sleep rather than watch the port, so this thread adds no CPU time of its own.
    std::this_thread::sleep_for(std::chrono::duration<double>(chars * char_bits * bit + 0.1));
    while (ptt->pending() != 0)
        std::this_thread::sleep_for(10ms);
    const double cpu = cpu_seconds() - cpu0;
    const CpuTicks ticks1 = machine_ticks();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ptt.reset();
    port->wait_closed(5000ms);

    for (const pid_t pid : spinners)
        kill(pid, SIGKILL);
    for (const pid_t pid : spinners)
        waitpid(pid, nullptr, 0);

    std::vector<SteadyTime> edges;
    for (const auto &call : port->calls())
        if (call.op == PortOp::SetBreak)
            edges.push_back(call.at);
    // The last one is the keyer's return to Mark at its end.
    if (edges.size() < std::size_t(chars) * 7) {
        std::fprintf(stderr, "expected %d edges, got %zu\n", chars * 7, edges.size());
        return 1;
    }

    // Ideal moments: the start of the character plus exact durations. Characters follow each
    // other without a gap, so a character starts where the one before ideally ended, unless
    // the keyer found itself too late for that and started it afresh (more than an eighth of
    // a bit, as the keyer decides); `restarts` counts those. The whole-run figure measures
    // every edge from the first start bit instead, so restarts count as errors there.
    const SteadyTime origin = edges.front();
    const double bit_ns = bit * 1e9, char_ns = char_bits * bit_ns;
    std::vector<double> errors_us, run_us;
    double start_ns = 0.0;
    int restarts = 0;
    for (int c = 0; c < chars; ++c) {
        const double first_ns = double((edges[std::size_t(c * 7)] - origin).count());
        if (c > 0) {
            const double ideal_start = start_ns + char_ns;
            if (first_ns - ideal_start > bit_ns / 8) {
                start_ns = first_ns;
                ++restarts;
            } else {
                start_ns = ideal_start;
            }
        }
        for (int k = 0; k < 7; ++k) {
            const double at_ns = double((edges[std::size_t(c * 7 + k)] - origin).count());
            errors_us.push_back(std::abs(at_ns - (start_ns + k * bit_ns)) / 1e3);
            run_us.push_back(std::abs(at_ns - (c * char_ns + k * bit_ns)) / 1e3);
        }
    }
    const double span_us =
        double((edges[(chars - 1) * 7] - edges.front()).count()) / 1e3 / double(chars - 1);
    const double ideal_char_us = char_bits * bit * 1e6;

    std::printf("keying %d characters at %.2f baud, %.1f stop bits, %s, load %d\n", chars, baud,
                stop, realtime ? "real-time scheduling requested" : "normal scheduling", load);
    std::printf("edge error |us|: median %.1f  p99 %.1f  max %.1f  (characters restarted: %d)\n",
                percentile(errors_us, 0.5), percentile(errors_us, 0.99), percentile(errors_us, 1.0),
                restarts);
    std::printf("edge error |us| over the whole run: median %.1f  p99 %.1f  max %.1f\n",
                percentile(run_us, 0.5), percentile(run_us, 0.99), percentile(run_us, 1.0));
    std::printf("character length: mean %.3f us, ideal %.3f us, difference %.3f us\n", span_us,
                ideal_char_us, span_us - ideal_char_us);
    std::printf("cpu: %.3f s over %.2f s of keying = %.1f ms per second\n", cpu, wall,
                cpu / wall * 1e3);
    const double total = ticks1.total - ticks0.total;
    if (total > 0)
        std::printf("machine during the run: %.0f%% of all processors busy, %.1f%% stolen by the "
                    "host\n",
                    100.0 * (ticks1.busy - ticks0.busy) / total,
                    100.0 * (ticks1.steal - ticks0.steal) / total);
    return 0;
}
