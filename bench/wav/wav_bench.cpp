/*
 * Times reading a long WAV file, parsing the same bytes from memory, and writing a recording in
 * small blocks. The first two share one generated stereo file, built at the first call and before
 * their timed loops; the difference between their times is roughly the cost of file access. The
 * writer benchmark uses a path of its own and removes that file at the end.
 */
#include "wav/read_wav.h"
#include "wav/wav_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::uint32_t SECONDS = 600;

// Appends the lowest size bytes of v, least significant first, as WAV requires: 48000 in four
// bytes becomes 80 BB 00 00 in hex. The size must not exceed 4, since a shift by 32 or more is
// undefined.
void put_le(std::vector<std::uint8_t> &out, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Ten minutes of a 2125 Hz tone, 16-bit stereo at 48 kHz, as a sound card records it.
const std::filesystem::path &long_stereo_file() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "telvik_bench_48k_stereo.wav";
        const std::uint32_t frames = RATE * SECONDS;
        std::vector<std::uint8_t> bytes;
        // A 44-byte header and 4 bytes per frame: 28,800,000 frames give 115,200,044 bytes,
        // reserved at once to avoid repeated regrowth.
        bytes.reserve(44 + std::size_t{frames} * 4);
        bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size leaves out its own field and the tag before it, hence 36 and not 44 header
        // bytes.
        put_le(bytes, 36 + frames * 4, 4);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put_le(bytes, 16, 4);
        // Format 1 is plain PCM; then come 2 channels, the rate, 192000 bytes per second, 4 bytes
        // per frame and 16 bits per sample.
        put_le(bytes, 1, 2);
        put_le(bytes, 2, 2);
        put_le(bytes, RATE, 4);
        put_le(bytes, RATE * 4, 4);
        put_le(bytes, 4, 2);
        put_le(bytes, 16, 2);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        put_le(bytes, frames * 4, 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto v = static_cast<std::int16_t>(
                12000 * std::sin(2 * std::numbers::pi * 2125.0 * i / RATE));
            put_le(bytes, static_cast<std::uint16_t>(v), 2);
            // The second channel is the first one inverted, so averaging the two would give
            // silence instead of the tone.
            put_le(bytes, static_cast<std::uint16_t>(-v), 2);
        }
        // The temporary stream closes at the end of this statement, so the file is fully flushed
        // before its path is handed out.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

// The whole read: file into memory, first channel, resampling to 11025 Hz.
void BM_ReadWav10MinStereo48k(benchmark::State &state) {
    const auto &path = long_stereo_file();
    std::size_t samples = 0;
    for (auto _ : state) {
        auto result = telvik::read_wav(path);
        // A failed read shows up as 0 samples in the counter; 600 s at 11025 Hz would be
        // 6,615,000.
        samples = result ? result->size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["samples_out"] = static_cast<double>(samples);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
// Wall-clock time is used because waiting for the disk takes no CPU time.
BENCHMARK(BM_ReadWav10MinStereo48k)->Unit(benchmark::kSecond)->UseRealTime();

// The same without the file system: conversion and resampling alone.
void BM_ParseWav10MinStereo48k(benchmark::State &state) {
    std::ifstream in(long_stereo_file(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    for (auto _ : state)
        benchmark::DoNotOptimize(telvik::parse_wav(bytes));
}
BENCHMARK(BM_ParseWav10MinStereo48k)->Unit(benchmark::kSecond)->UseRealTime();

// A recording's steady work: one frame's block (about 1/60 s) at a time, ten minutes.
void BM_WavWriter10MinMono(benchmark::State &state) {
    const auto path = std::filesystem::temp_directory_path() / "telvik_bench_rec.wav";
    const std::vector<float> block(184, 0.25f);
    for (auto _ : state) {
        auto w = telvik::WavWriter::create(path);
        // Only whole blocks are written, so the recording can exceed ten minutes by less than 184
        // samples.
        for (std::uint32_t n = 0; n < telvik::SAMPLE_HZ * SECONDS; n += 184)
            w->write(block);
        // finish consumes the writer, so each iteration creates a new one, and both steps are part
        // of the measured time.
        std::move(*w).finish();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_WavWriter10MinMono)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
