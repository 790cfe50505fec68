#include <benchmark/benchmark.h>

#include <optional>

#include "ptt/ptt.h"
#include "ptt/sim_serial_port.h"

namespace telvik {
namespace {

// What the transmit pump does each frame with an FSK keyer: ask pending, hand over a code.
// The keyer is a UART keyer on a simulated port that takes the codes at once.
void BM_PumpStep(benchmark::State &state) {
    auto port = std::make_shared<SimPort>();
    std::optional<Ptt> ptt = *Ptt::open("sim", PttWire::Rts, false, sim_opener(port));
    if (!ptt->start_fsk(1e9)) {
        state.SkipWithError("start_fsk failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ptt->pending());
        ptt->send_code(31);
        benchmark::DoNotOptimize(ptt->drained());
        if (state.iterations() % 1024 == 0)
            port->clear_calls();
    }
    ptt.reset();
    port->wait_closed(std::chrono::seconds(5));
}
BENCHMARK(BM_PumpStep);

} // namespace
} // namespace telvik
