#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "ptt/posix_serial_port.h"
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

// What the start and end of a transmission cost the port: open, close policy, PTT off, close,
// on a pseudo-terminal; with the guardian (argument 1) its start and its end are included.
void BM_OpenAndClosePort(benchmark::State &state) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::string path = ptsname(master);
    const SerialOpener opener = posix_serial_opener(state.range(0) != 0 ? TELVIK_GUARD : "");
    for (auto _ : state) {
        auto ptt = Ptt::open(path, PttWire::Rts, false, opener);
        if (!ptt) {
            state.SkipWithError(ptt.error().c_str());
            break;
        }
    }
    close(master);
}
BENCHMARK(BM_OpenAndClosePort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace telvik
