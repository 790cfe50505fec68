/*
 * Times the receive chain and the modulator on one second of audio per iteration. The received
 * signal is made once, outside the timed loop, and run_demodulator feeds it block by block, in a
 * circle, to whichever receiver type it is given. Where the weak allocation counter is linked in,
 * its reading before and after each block shows whether the chain allocates.
 */
#include "dsp/demodulator.h"
#include "dsp/modulator.h"
#include "dsp/robust_demodulator.h"
#include "dsp/sample_rate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Defined only in dsp_bench (alloc_counter.cpp); absent from the combined runner.
extern "C" std::uint64_t telvik_dsp_bench_new_calls() __attribute__((weak));

namespace telvik {
namespace {

constexpr std::size_t BLOCK = SAMPLE_HZ; // one second of audio per iteration

// Ten seconds of text on the default tones with a little noise, as the receiver would hear it.
const std::vector<double> &received_signal() {
    static const std::vector<double> x = [] {
        Modulator m;
        m.start();
        std::vector<double> v(10 * BLOCK);
        // A fixed seed makes the noise the same in each run. It must not be zero, because the
        // xorshift steps below would then yield zero for ever.
        std::uint64_t s = 88172645463325252ULL;
        for (double &y : v) {
            if (m.queued() < 7)
                m.queue_text("CQ CQ DE I2XYZ I2XYZ PSE K 599 73 ");
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            // The shift leaves 53 bits, which a double holds exactly; times 2^-53 that is 0 up to
            // but not including 1, so the noise added below stays within ±0.1.
            const double noise = static_cast<double>(s >> 11) * 0x1.0p-53 - 0.5;
            y = 0.5 * m.next() + 0.2 * noise;
        }
        return v;
    }();
    return x;
}

template <class Receiver = Demodulator>
void run_demodulator(benchmark::State &state, const DemodSettings &settings) {
    const auto &x = received_signal();
    Receiver d(settings);
    std::u32string out;
    out.reserve(x.size()); // appending within capacity: the chain itself must not allocate
    std::size_t at = 0;
    std::uint64_t news = 0; // counted around the calls only, not the framework's own work
    for (auto _ : state) {
        // The weak symbol has a null address when nothing defines it, so it is tested before each
        // call.
        const std::uint64_t before = telvik_dsp_bench_new_calls ? telvik_dsp_bench_new_calls() : 0;
        for (std::size_t i = 0; i < BLOCK; ++i)
            d.process(x[at + i], out);
        if (telvik_dsp_bench_new_calls)
            news += telvik_dsp_bench_new_calls() - before;
        // The signal is exactly ten blocks long, so the start runs 0, BLOCK, up to 9 * BLOCK, then
        // 0 again, and x[at + i] stays in range.
        at = (at + BLOCK) % x.size();
        // Clearing keeps the capacity, so there is room again for one character per sample of the
        // next block without a new allocation.
        if (out.size() + BLOCK > out.capacity())
            out.clear();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
    if (telvik_dsp_bench_new_calls)
        state.counters["allocs"] = static_cast<double>(news);
    state.counters["chars"] = static_cast<double>(d.char_count);
}

void BM_DemodulatorProcess(benchmark::State &state) {
    run_demodulator(state, DemodSettings{});
}
BENCHMARK(BM_DemodulatorProcess);

void BM_DemodulatorProcessBandpass(benchmark::State &state) {
    DemodSettings s;
    s.bpf = true;
    run_demodulator(state, s);
}
BENCHMARK(BM_DemodulatorProcessBandpass);

void BM_RobustDemodulatorProcess(benchmark::State &state) {
    run_demodulator<RobustDemodulator>(state, DemodSettings{});
}
BENCHMARK(BM_RobustDemodulatorProcess);

void BM_ModulatorNext(benchmark::State &state) {
    Modulator m;
    m.start();
    double sink = 0.0;
    for (auto _ : state) {
        // Checked once a block, not once a sample as in received_signal, so the characters left
        // have to last the whole second.
        if (m.queued() < 7)
            m.queue_text("CQ CQ DE I2XYZ 599 73 ");
        for (std::size_t i = 0; i < BLOCK; ++i)
            sink += m.next();
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_ModulatorNext);

} // namespace
} // namespace telvik
