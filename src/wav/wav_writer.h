#pragma once

#include "dsp/sample_rate.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace telvik {

// Recordings are always 16-bit PCM, mono, at the internal rate.
inline constexpr std::size_t WAV_HEADER_BYTES = 44;

// The header is rewritten with the running count after this many samples (about a second of
// audio), so a crash or a killed program loses at most that much of a recording.
inline constexpr std::uint32_t WAV_HEADER_UPDATE_SAMPLES = SAMPLE_HZ;

// The most samples a WAV file can describe: beyond it the RIFF size would overflow 32 bits.
inline constexpr std::uint32_t WAV_MAX_SAMPLES = (0xFFFF'FFFFu - 36u) / 2u;

// The 44 header bytes of a recording of n samples.
std::array<std::uint8_t, WAV_HEADER_BYTES> header(std::uint32_t n);

// An open recording. Writing errors after `create` are silent: recording goes on.
class WavWriter {
public:
    // Creates (or empties) the file and writes the header of an empty recording.
    static std::expected<WavWriter, std::string> create(const std::filesystem::path &path);

    WavWriter(WavWriter &&other) noexcept;
    WavWriter &operator=(WavWriter &&other) noexcept;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    // Completes the header if `finish` was not called, so the audio stays readable.
    ~WavWriter();

    // Appends samples at the internal rate, converted to 16 bits.
    void write(std::span<const float> block);
    // Writes the final header and closes the file.
    void finish() &&;
    std::uint32_t samples() const { return samples_; }
    // The text of the first write that failed; empty while every block went through. Recording
    // carries on regardless; a caller that must not lose samples can look here.
    const std::string &error() const { return error_; }

private:
    explicit WavWriter(int fd) : fd_(fd) {}
    void update_header();
    void close();

    int fd_ = -1;
    std::uint32_t samples_ = 0;
    std::uint32_t since_header_ = 0; // samples written since the header was last brought up to date
    std::string error_;
};

// One sample as the recording stores it: clamped to -1..1, scaled by 32767, truncated.
std::int16_t wav_sample(float x);

} // namespace telvik
