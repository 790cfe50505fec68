#include "wav/read_wav.h"

#include "dsp/sample_rate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvik {

namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

std::uint16_t u16_at(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32_at(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 1;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

struct Data {
    std::size_t start = 0;
    std::size_t length = 0;
};

float pcm8(const std::uint8_t *p) {
    return static_cast<float>(p[0] - 128) / 128.0f;
}

float pcm16(const std::uint8_t *p) {
    return static_cast<float>(static_cast<std::int16_t>(u16_at(p))) / 32768.0f;
}

float pcm24(const std::uint8_t *p) {
    // The three bytes at the top of 32 bits, so the sign comes along with the shift back.
    const auto top = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                               static_cast<std::uint32_t>(p[1]) << 16 |
                                               static_cast<std::uint32_t>(p[2]) << 24);
    return static_cast<float>(top >> 8) / 8388608.0f;
}

float pcm32(const std::uint8_t *p) {
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32_at(p))) /
                              2147483648.0);
}

float float32(const std::uint8_t *p) {
    const std::uint32_t raw = u32_at(p);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

// The first-channel samples of `frames` frames starting at `at`, converted by `value` and, when
// the rate is not ours, resampled by linear interpolation without filtering. Positions are kept
// as exact fractions k * rate / 11025, so long files do not drift. Reading straight from the
// file's bytes keeps a long recording from being held twice.
template <float (*value)(const std::uint8_t *)>
std::vector<float> convert(const std::uint8_t *at, std::size_t frame, std::size_t frames,
                           std::uint32_t rate) {
    std::vector<float> out;
    if (rate == SAMPLE_HZ) {
        out.resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = value(at + i * frame);
        return out;
    }
    const std::uint64_t n = std::uint64_t{frames} * SAMPLE_HZ / rate;
    out.resize(n);
    const std::size_t whole = rate / SAMPLE_HZ, part = rate % SAMPLE_HZ;
    std::size_t i = 0, num = 0; // position of output k: i + num / SAMPLE_HZ
    for (std::uint64_t k = 0; k < n; ++k) {
        const double s = value(at + i * frame);
        const double t = i + 1 < frames ? value(at + (i + 1) * frame) : s;
        out[k] = static_cast<float>(s + (t - s) * (static_cast<double>(num) / SAMPLE_HZ));
        i += whole;
        num += part;
        if (num >= SAMPLE_HZ) {
            num -= SAMPLE_HZ;
            ++i;
        }
    }
    return out;
}

} // namespace

std::expected<std::vector<float>, std::string> parse_wav(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    const std::uint8_t *b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return std::unexpected("non è un file WAV");
    if (size < 20)
        return std::unexpected("formato mancante");

    std::optional<Format> format;
    std::optional<Data> data;
    std::size_t pos = 12;
    while (size - pos >= 8) {
        const std::uint8_t *id = b + pos;
        const std::uint32_t declared = u32_at(b + pos + 4);
        const std::size_t body = pos + 8;
        const std::size_t usable = std::min<std::size_t>(declared, size - body);
        if (std::memcmp(id, "fmt ", 4) == 0 && usable >= 16) {
            const std::uint8_t *f = b + body;
            Format next;
            next.code = u16_at(f);
            next.channels = std::max<std::uint16_t>(u16_at(f + 2), 1);
            next.rate = u32_at(f + 4);
            next.bits = u16_at(f + 14);
            if (next.code == FORMAT_EXTENSIBLE && usable >= 26)
                next.code = u16_at(f + 24);
            format = next;
        } else if (std::memcmp(id, "data", 4) == 0) {
            data = Data{body, usable};
        }
        // The pad byte of an odd size; a chunk running past the end ends the walk.
        const std::uint64_t next = std::uint64_t{body} + declared + (declared & 1u);
        if (next >= size)
            break;
        pos = static_cast<std::size_t>(next);
    }

    if (!format)
        return std::unexpected("formato mancante");
    if (!data)
        return std::unexpected("dati audio mancanti");

    const std::size_t width = std::max(format->bits / 8, 1);
    const std::size_t frame = width * format->channels;
    const std::size_t frames = data->length / frame;
    if (frames == 0)
        return std::vector<float>{};
    const std::uint16_t code = format->code, bits = format->bits;
    const bool pcm = code == FORMAT_PCM;
    if (!((pcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
          (code == FORMAT_FLOAT && bits == 32)))
        return std::unexpected(
            fmt::format("formato WAV non gestito (tipo {}, {} bit)", code, bits));
    if (format->rate < WAV_MIN_RATE)
        return std::unexpected(
            fmt::format("frequenza di campionamento non valida ({} Hz)", format->rate));

    const std::uint8_t *at = b + data->start;
    const std::uint32_t rate = format->rate;
    if (!pcm)
        return convert<float32>(at, frame, frames, rate);
    switch (bits) {
    case 8:
        return convert<pcm8>(at, frame, frames, rate);
    case 16:
        return convert<pcm16>(at, frame, frames, rate);
    case 24:
        return convert<pcm24>(at, frame, frames, rate);
    default:
        return convert<pcm32>(at, frame, frames, rate);
    }
}

std::expected<std::vector<float>, std::string> read_wav(const std::filesystem::path &path) {
    const auto fail = [](int err) {
        return std::unexpected(std::error_code(err, std::system_category()).message());
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // Read straight into the buffer, sized from the file when it tells its size.
    struct stat st {};
    std::size_t capacity = 1 << 16;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    // Not value-initialised: a long recording would be cleared only to be overwritten.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::memcpy(bigger.get(), bytes.get(), used);
            bytes = std::move(bigger);
            capacity *= 2;
        }
        const ssize_t n = ::read(fd, bytes.get() + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return parse_wav({bytes.get(), used});
}

} // namespace telvik
