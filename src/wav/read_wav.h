#pragma once

#include "dsp/sample_rate.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// Sample rates below this are refused: the resampled length would grow without bound.
inline constexpr std::uint32_t WAV_MIN_RATE = 1000;
// The longest recording the window loads (it holds the whole file in memory, 4 bytes a sample
// at 11025 Hz: about 635 MB for four hours) and telvik-cli decodes.
inline constexpr double WAV_MAX_HOURS = 4.0;
inline constexpr double WAV_MAX_SECONDS = WAV_MAX_HOURS * 3600.0;
// The error text when the samples do not fit in memory.
inline constexpr std::string_view WAV_NO_MEMORY = "memoria insufficiente";

// Reads a WAV file a block at a time: the first channel, converted to samples at the internal
// rate (linear interpolation without filtering when the file's rate differs), so a long
// recording never has to be held whole. The source is a file, a stream that cannot seek (a
// pipe) or bytes in memory.
class WavReader {
public:
    // Opens the file and reads its header. With `max_seconds` above 0, a file whose audio would
    // last longer is refused before its samples are read.
    static std::expected<WavReader, std::string> open(const std::filesystem::path &path,
                                                      double max_seconds = 0.0);
    // Reads from a descriptor that may not seek (standard input), of which `prefix` was already
    // read. The format chunk must come before the audio data there. The descriptor is not
    // closed.
    static std::expected<WavReader, std::string> from_stream(int fd,
                                                             std::span<const std::uint8_t> prefix);
    // The bytes of a whole file held in memory; they must outlive the reader.
    static std::expected<WavReader, std::string> from_memory(std::span<const std::uint8_t> bytes);

    WavReader(WavReader &&other) noexcept;
    WavReader &operator=(WavReader &&other) noexcept;
    WavReader(const WavReader &) = delete;
    WavReader &operator=(const WavReader &) = delete;
    ~WavReader();

    // Fills the front of `out` with the next samples; how many, 0 at the end, or the system's
    // text when reading fails.
    std::expected<std::size_t, std::string> read(std::span<float> out);
    // The number of samples the header announces (a stream may end sooner).
    std::uint64_t length() const;

private:
    WavReader() = default;
    std::expected<void, std::string> read_header(double max_seconds);
    bool fill(std::string &error);
    long long source_read(std::uint8_t *buf, std::size_t n);
    bool source_seek(std::uint64_t pos);
    bool source_skip(std::uint64_t n);

    // The source: bytes in memory first (a whole file, or what a stream gave before), then the
    // descriptor.
    std::vector<std::uint8_t> prefix_;
    std::span<const std::uint8_t> mem_;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool seekable_ = false;
    std::optional<std::uint64_t> size_;
    std::uint64_t pos_ = 0;

    // The audio data.
    float (*value_)(const std::uint8_t *) = nullptr;
    std::size_t frame_ = 1;          // bytes per frame
    std::uint32_t rate_ = SAMPLE_HZ; // Hz
    std::uint64_t frames_ = 0;       // frames in the data; lowered when a stream ends sooner
    std::uint64_t decoded_ = 0;      // frames taken from the source so far
    std::vector<std::uint8_t> raw_;
    std::size_t raw_used_ = 0; // bytes of a partial frame carried to the next read
    // Decoded frames not yet passed: in_[j] is frame in_base_ + j.
    std::vector<float> in_;
    std::uint64_t in_base_ = 0;
    // Position of the next output sample k: frame i_ plus num_ / SAMPLE_HZ.
    std::uint64_t k_ = 0, i_ = 0;
    std::uint32_t num_ = 0;
};

// The first channel of a WAV file as samples at the internal rate, or an error text; with
// `max_seconds` above 0 a longer file is refused.
std::expected<std::vector<float>, std::string> read_wav(const std::filesystem::path &path,
                                                        double max_seconds = 0.0);

// The same for the bytes of a whole file held in memory.
std::expected<std::vector<float>, std::string> parse_wav(std::span<const std::uint8_t> bytes);

} // namespace telvik
