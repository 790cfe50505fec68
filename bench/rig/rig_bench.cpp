// What rig control costs the frame cycle (one status snapshot) and how long a PTT command
// takes from request to confirmation: the time by which PTT by CAT delays the first tone.
// Against Hamlib's dummy radio in this process and through a real rigctld on this machine.
#include "rig/cat_guard.h"
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"
#include "support/rigctld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace telvik {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<RigWorker> connected(const RigOptions &options, bool guarded = false) {
    // With the guardian: started with each keying, stood down (and waited for) with each
    // confirmed release.
    auto w =
        std::make_unique<RigWorker>(make_hamlib_rig, RigTiming{1000ms, 500ms},
                                    guarded ? cat_guard_factory(TELVIK_GUARD) : PttGuardFactory{});
    w->connect(options);
    test::eventually([&] { return w->status().readings > 0; });
    return w;
}

RigOptions dummy() {
    RigOptions o;
    o.kind = RigKind::Model;
    o.model = RIG_MODEL_TEST;
    return o;
}

void BM_RigStatusSnapshot(benchmark::State &state) {
    auto w = connected(dummy());
    for (auto _ : state)
        benchmark::DoNotOptimize(w->status());
}
BENCHMARK(BM_RigStatusSnapshot);

void ptt_round_trips(benchmark::State &state, RigWorker &w) {
    bool on = false;
    for (auto _ : state) {
        on = !on;
        const auto seq = w.set_ptt(on);
        while (w.status().ptt_done < seq)
            std::this_thread::yield();
    }
    if (on)
        w.set_ptt(false);
    if (!w.status().ptt_error.empty())
        state.SkipWithError(w.status().ptt_error.c_str());
}

void BM_CatPttRoundTripDummy(benchmark::State &state) {
    auto w = connected(dummy());
    ptt_round_trips(state, *w);
}
BENCHMARK(BM_CatPttRoundTripDummy)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CatPttRoundTripRigctld(benchmark::State &state) {
    test::Rigctld server;
    if (!server.start()) {
        state.SkipWithError("rigctld did not start");
        return;
    }
    RigOptions o;
    o.kind = RigKind::Rigctld;
    o.tcp_port = server.port();
    auto w = connected(o, state.range(0) != 0);
    ptt_round_trips(state, *w);
}
BENCHMARK(BM_CatPttRoundTripRigctld)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace telvik
