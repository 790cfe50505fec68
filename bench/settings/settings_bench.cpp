/*
 * Times saving and loading of the settings and the log through files, and building their texts in
 * memory alone. The benchmarks that touch files call bench_folder first, because its constructor
 * sets the APPDATA variable that has to be in place before the first save or load. The log
 * benchmarks share make_log, which gives the same entries for the same size.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <unistd.h>

#include "settings/qso_log.h"
#include "settings/settings.h"

namespace telvik {
namespace {

// Points APPDATA at a temporary folder for the whole run, so the real data folder is safe.
struct BenchDataFolder {
    std::filesystem::path root;
    BenchDataFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "telvik-bench-XXXXXX";
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
        // pattern then holds the real path.
        if (::mkdtemp(pattern.data()) != nullptr) {
            root = pattern;
            ::setenv("APPDATA", root.c_str(), 1);
        }
    }
    ~BenchDataFolder() {
        // With an error code, a file system failure during removal is not thrown out of the
        // destructor.
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

const BenchDataFolder &bench_folder() {
    // Created at the first call and destroyed at normal program exit, so the benchmarks share one
    // folder and later calls cost almost nothing.
    static const BenchDataFolder folder;
    return folder;
}

std::vector<QsoEntry> make_log(std::size_t n) {
    std::vector<QsoEntry> log(n);
    for (std::size_t i = 0; i < n; ++i) {
        QsoEntry &e = log[i];
        // Days stop at 28, so the date exists in any month. Entry 13 gets 2024-02-14, 13:13 and
        // the call Q3T13.
        e.date = fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28);
        e.time = fmt::format("{:02}:{:02}", i % 24, i % 60);
        // The full index at the end keeps each call in the log different.
        e.call = fmt::format("Q{}T{}", i % 10, i);
        // Every third name has a letter outside ASCII, so the text code meets multi-byte
        // characters too.
        e.name = i % 3 == 0 ? "NICCOLÒ" : "MARIO";
        e.qth = "ROMA";
        e.rst_rcvd = "579";
        // Runs from 14080.0 to 14129.5 in half-kHz steps, then repeats.
        e.freq_khz = 14080.0 + static_cast<double>(i % 100) * 0.5;
        e.note = i % 5 == 0 ? "contest" : "";
    }
    return log;
}

void BM_SaveSettings(benchmark::State &state) {
    bench_folder();
    const Settings s;
    for (auto _ : state)
        save_settings(s);
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State &state) {
    bench_folder();
    // Written before the loop, so that there is a file to read and only the loading is timed.
    save_settings(Settings{});
    for (auto _ : state)
        benchmark::DoNotOptimize(load_settings());
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// What the application pays on every settings check.
void BM_SettingsCompactJson(benchmark::State &state) {
    const Settings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(settings_compact_json(s));
}
BENCHMARK(BM_SettingsCompactJson)->Unit(benchmark::kMicrosecond);

void BM_SaveLog(benchmark::State &state) {
    bench_folder();
    const auto log = make_log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        save_log(log);
}
BENCHMARK(BM_SaveLog)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same without the file: building the text alone.
void BM_LogToJson(benchmark::State &state) {
    const auto log = make_log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(log_to_json(log));
}
BENCHMARK(BM_LogToJson)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadLog(benchmark::State &state) {
    bench_folder();
    const auto log = make_log(static_cast<std::size_t>(state.range(0)));
    // The log is saved once, untimed; each iteration then reads the same 10000 entries.
    save_log(log);
    for (auto _ : state)
        benchmark::DoNotOptimize(load_log());
}
BENCHMARK(BM_LoadLog)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Adif(benchmark::State &state) {
    const auto log = make_log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(adif(log));
}
BENCHMARK(BM_Adif)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace telvik
