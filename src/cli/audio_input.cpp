/*
 * Turns a WAV file or standard input into blocks of float samples and passes them to the caller's
 * sink one at a time. Standard input is first sampled for up to 12 bytes, which then either start
 * a WavReader on the stream or become the first raw samples. WAV data from either origin ends in
 * the same read loop, and a failure to open or read is reported through Source.
 */
#include "cli/audio_input.h"

#include "wav/read_wav.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace telvik::cli {

namespace {

// What cannot be read, with the command and the file it is about ("lo standard input" for "-").
struct Source {
    std::string_view command;
    // Only a reference and a view are held, so a Source must not outlive the arguments of
    // read_audio.
    const std::string &file;

    int cannot_open(std::string_view why) const {
        fmt::print(stderr, "telvik-cli {}: impossibile aprire {}: {}\n", command,
                   file == "-" ? "lo standard input" : file, why);
        return 1;
    }
};

int read_wav(const Source &source, WavReader &reader, const BlockSink &sink) {
    std::vector<float> block(1 << 14);
    for (;;) {
        const auto got = reader.read(block);
        if (!got)
            return source.cannot_open(got.error());
        if (*got == 0)
            return 0;
        // The block is reused by the next read, so the sink must copy samples it wants to keep.
        if (!sink(std::span<const float>(block).first(*got)))
            return 1;
    }
}

// Reads what is there, up to `n` bytes; 0 at the end; -1 on an error (errno set).
ssize_t read_some(std::uint8_t *to, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, to, n);
        // A signal can interrupt the read before a byte arrives; that is retried, not reported.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int read_stdin(const Source &source, const BlockSink &sink) {
    const auto read_error = [&source] {
        // Takes errno when called, so it must directly follow the failed read.
        return source.cannot_open(std::error_code(errno, std::system_category()).message());
    };
    std::uint8_t bytes[4096 + 1];
    std::size_t have = 0; // the first bytes, to tell a WAV stream from raw samples
    // A pipe may deliver fewer bytes than asked for, hence the loop; short or empty input simply
    // leaves have below 12.
    while (have < 12) {
        const ssize_t n = read_some(bytes + have, 12 - have);
        if (n < 0)
            return read_error();
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have >= 4 && std::memcmp(bytes, "RIFF", 4) == 0) {
        // The bytes already taken cannot be read again from a pipe, so they go along with the
        // descriptor.
        auto reader = WavReader::from_stream(STDIN_FILENO, std::span(bytes, have));
        if (!reader)
            return source.cannot_open(reader.error());
        return read_wav(source, *reader, sink);
    }
    std::size_t total = have; // bytes not yet turned into samples
    std::vector<float> block;
    for (;;) {
        block.clear();
        for (std::size_t i = 0; i + 1 < total; i += 2) {
            // Low byte first: 0x00 0x40 gives 16384, thus 0.5, and 0x00 0x80 gives -32768, thus
            // -1.0.
            const auto v = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
            block.push_back(static_cast<float>(v) / 32768.0f);
        }
        const std::size_t carried = total % 2;
        // A read can split a sample: of 5 bytes, 4 make two samples and the fifth moves to the
        // front, where the next read continues after it.
        if (carried != 0)
            bytes[0] = bytes[total - 1];
        if (!block.empty() && !sink(block))
            return 1;
        const ssize_t n = read_some(bytes + carried, sizeof bytes - 1 - carried);
        if (n < 0)
            return read_error();
        if (n == 0)
            return 0;
        total = carried + static_cast<std::size_t>(n);
    }
}

} // namespace

int read_audio(std::string_view command, const std::string &file, const BlockSink &sink) {
    const Source source{command, file};
    if (file == "-")
        return read_stdin(source, sink);
    auto reader = WavReader::open(file, WAV_MAX_SECONDS);
    if (!reader)
        return source.cannot_open(reader.error());
    return read_wav(source, *reader, sink);
}

} // namespace telvik::cli
