/*
 * Stores float samples as a 16-bit mono WAV file that grows block by block. `create` puts down a
 * header for zero samples, and `write` then appends converted samples at the file position and
 * adds to the count only once a whole block is stored. That count drives the rest: `update_header`
 * rebuilds the header from it and overwrites the start of the file, periodically and again on
 * closing. A descriptor of -1 marks a writer that is closed or moved from, on which `write` and
 * `close` do nothing.
 */
#include "wav/wav_writer.h"

#include "dsp/sample_rate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace telvik {

namespace {

void put_u16(std::uint8_t *at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string errno_text(int err) {
    return std::error_code(err, std::system_category()).message();
}

// Writes all of `size` bytes at `offset`, or at the file position when offset is negative.
bool write_all(int fd, const std::uint8_t *data, std::size_t size, off_t offset = -1) {
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        // Interrupted before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // nothing written and no reason given
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

} // namespace

std::array<std::uint8_t, WAV_HEADER_BYTES> header(std::uint32_t n) {
    std::array<std::uint8_t, WAV_HEADER_BYTES> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus two bytes a sample. At
    // WAV_MAX_SAMPLES (2147483629) this gives 4294967294, which still fits in 32 bits.
    put_u32(&h[4], 36u + 2u * n);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put_u32(&h[16], 16);
    put_u16(&h[20], 1);
    put_u16(&h[22], 1);
    put_u32(&h[24], SAMPLE_HZ);
    put_u32(&h[28], SAMPLE_HZ * 2u);
    put_u16(&h[32], 2);
    put_u16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put_u32(&h[40], 2u * n);
    return h;
}

std::int16_t wav_sample(float x) {
    if (std::isnan(x))
        return 0; // a NaN has no integer value; silence is the harmless reading
    // The scale is symmetric, so -1 gives -32767 and -32768 is not produced; 0.5 becomes 16383.5
    // and is stored as 16383.
    const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::expected<WavWriter, std::string> WavWriter::create(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(errno_text(errno));
    const auto h = header(0);
    if (!write_all(fd, h.data(), h.size())) {
        // Kept before `close`, which may change errno.
        const int err = errno;
        ::close(fd);
        return std::unexpected(errno_text(err));
    }
    return WavWriter(fd);
}

// Taking the descriptor leaves -1 behind, so the other writer's destructor does not close the file
// now owned here.
WavWriter::WavWriter(WavWriter &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), samples_(other.samples_),
      since_header_(other.since_header_), error_(std::move(other.error_)) {}

WavWriter &WavWriter::operator=(WavWriter &&other) noexcept {
    if (this != &other) {
        // The recording held so far gets its final header before its descriptor is replaced.
        close();
        fd_ = std::exchange(other.fd_, -1);
        samples_ = other.samples_;
        since_header_ = other.since_header_;
        error_ = std::move(other.error_);
    }
    return *this;
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::write(std::span<const float> block) {
    if (fd_ < 0)
        return;
    // Beyond this the header can no longer describe the file; the rest is dropped.
    const std::size_t room = WAV_MAX_SAMPLES - samples_;
    if (block.size() > room) {
        block = block.first(room);
        if (error_.empty())
            error_ = "il file WAV ha raggiunto la dimensione massima";
    }
    if (block.empty())
        return;

    std::vector<std::uint8_t> bytes(block.size() * 2);
    for (std::size_t i = 0; i < block.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(wav_sample(block[i]));
        put_u16(&bytes[2 * i], v);
    }
    if (!write_all(fd_, bytes.data(), bytes.size())) {
        if (error_.empty())
            error_ = errno_text(errno);
        // Cut off whatever part did get through, so the samples after it stay aligned with the
        // count in the header.
        const off_t end = static_cast<off_t>(WAV_HEADER_BYTES) + 2 * static_cast<off_t>(samples_);
        // Truncating does not move the file position, so it is set back too; otherwise the next
        // block would leave a gap of zeros. With 100 samples stored, both go to byte 244.
        if (::ftruncate(fd_, end) == 0)
            ::lseek(fd_, end, SEEK_SET);
        return;
    }
    samples_ += static_cast<std::uint32_t>(block.size());
    since_header_ += static_cast<std::uint32_t>(block.size());
    if (since_header_ >= WAV_HEADER_UPDATE_SAMPLES)
        update_header();
}

void WavWriter::update_header() {
    // pwrite leaves the file position at the end, where the next block goes.
    const auto h = header(samples_);
    write_all(fd_, h.data(), h.size(), 0);
    since_header_ = 0;
}

void WavWriter::finish() && {
    close();
}

void WavWriter::close() {
    if (fd_ < 0)
        return;
    update_header();
    ::close(fd_);
    fd_ = -1;
}

} // namespace telvik
