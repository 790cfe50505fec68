/*
 * Reads WAV audio as one channel of float samples at SAMPLE_HZ, from a file, a stream or bytes in
 * memory. Each factory sets up the source, then read_header walks the chunks and, if there is
 * audio, leaves the source at its first byte. From there read produces samples in order: it calls
 * fill whenever the frame it needs is not decoded yet, and fill draws raw bytes through
 * source_read, converts them and drops frames already passed. parse_wav and read_wav drain a
 * reader into one vector.
 */
#include "wav/read_wav.h"

#include "dsp/sample_rate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvik {

namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// Little-endian, built byte by byte, so neither the host's byte order nor alignment matters: 34 12
// gives 0x1234.
std::uint16_t u16_at(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32_at(const std::uint8_t *p) {
    // Widened before shifting: a byte of 0x80 or more shifted by 24 as a plain int would reach the
    // sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 1;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

// Where the audio bytes lie in the source: offset of the first one and how many there are.
struct Data {
    std::size_t start = 0;
    std::size_t length = 0;
};

float pcm8(const std::uint8_t *p) {
    // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives about 0.992.
    return static_cast<float>(p[0] - 128) / 128.0f;
}

float pcm16(const std::uint8_t *p) {
    // The cast to int16_t brings the sign in: bytes 00 80 are 0x8000, so -32768 and -1.0.
    return static_cast<float>(static_cast<std::int16_t>(u16_at(p))) / 32768.0f;
}

float pcm24(const std::uint8_t *p) {
    // The three bytes at the top of 32 bits, so the sign comes along with the shift back.
    const auto top = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                               static_cast<std::uint32_t>(p[1]) << 16 |
                                               static_cast<std::uint32_t>(p[2]) << 24);
    // FF FF FF sits in top as 0xFFFFFF00, and the shift back gives -1.
    return static_cast<float>(top >> 8) / 8388608.0f;
}

float pcm32(const std::uint8_t *p) {
    // Exact in double, so the only rounding is the final one to float.
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32_at(p))) /
                              2147483648.0);
}

// Copies the bit pattern unchanged: values beyond -1..1 and NaN pass through.
float float32(const std::uint8_t *p) {
    const std::uint32_t raw = u32_at(p);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

// Appends the first channel of `n` frames of `frame` bytes each, converted by `value`.
template <float (*value)(const std::uint8_t *)>
void decode_frames(const std::uint8_t *at, std::size_t n, std::size_t frame,
                   std::vector<float> &out) {
    const std::size_t old = out.size();
    out.resize(old + n);
    float *dst = out.data() + old;
    for (std::size_t j = 0; j < n; ++j)
        dst[j] = value(at + j * frame);
}

std::string errno_text(int err) {
    return std::error_code(err, std::system_category()).message();
}

// Bytes of raw audio taken from the source at a time (at least one frame).
constexpr std::size_t BLOCK_BYTES = 1 << 18;

} // namespace

std::expected<WavReader, std::string> WavReader::open(const std::filesystem::path &path,
                                                      double max_seconds) {
    WavReader r;
    // Without O_NONBLOCK a named pipe would wait here for a writer, the window frozen with it;
    // once open, reads may wait as for any stream (a pipe without a writer ends at once).
    r.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (r.fd_ < 0)
        return std::unexpected(errno_text(errno));
    // Set before anything else can fail, so the destructor closes the descriptor on the error
    // returns below.
    r.owns_fd_ = true;
    if (const int flags = ::fcntl(r.fd_, F_GETFL); flags >= 0)
        ::fcntl(r.fd_, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    // Only a regular file has a known size and can seek; a pipe or device is read forward like any
    // stream.
    if (::fstat(r.fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        r.seekable_ = true;
        r.size_ = static_cast<std::uint64_t>(st.st_size);
    }
    if (auto header = r.read_header(max_seconds); !header)
        return std::unexpected(header.error());
    return r;
}

// `prefix` holds bytes already taken from `fd`; they are copied and read first, then the
// descriptor continues. The caller keeps ownership of `fd`, which is not closed here, even on
// failure.
std::expected<WavReader, std::string> WavReader::from_stream(int fd,
                                                             std::span<const std::uint8_t> prefix) {
    WavReader r;
    r.prefix_.assign(prefix.begin(), prefix.end());
    r.mem_ = r.prefix_;
    r.fd_ = fd;
    if (auto header = r.read_header(0.0); !header)
        return std::unexpected(header.error());
    return r;
}

std::expected<WavReader, std::string> WavReader::from_memory(std::span<const std::uint8_t> bytes) {
    WavReader r;
    // Only a view: the caller's bytes must outlive the reader.
    r.mem_ = bytes;
    r.seekable_ = true;
    r.size_ = bytes.size();
    if (auto header = r.read_header(0.0); !header)
        return std::unexpected(header.error());
    return r;
}

// Relies on the members' initial values, because the assignment looks at owns_fd_ before writing
// it.
WavReader::WavReader(WavReader &&other) noexcept {
    *this = std::move(other);
}

WavReader &WavReader::operator=(WavReader &&other) noexcept {
    if (this == &other)
        return *this;
    // The descriptor held so far would leak once fd_ is overwritten.
    if (owns_fd_)
        ::close(fd_);
    // Must be decided before prefix_ is moved, which changes what its data() returns. A view of
    // the reader's own prefix has to follow to the new owner, while a view of the caller's bytes
    // is taken as it is.
    const bool own_prefix = other.mem_.data() == other.prefix_.data();
    prefix_ = std::move(other.prefix_);
    mem_ = own_prefix ? std::span<const std::uint8_t>(prefix_) : other.mem_;
    // The source gives up its descriptor, so its destructor cannot close the one now in use here.
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = std::exchange(other.owns_fd_, false);
    seekable_ = other.seekable_;
    size_ = other.size_;
    pos_ = other.pos_;
    value_ = other.value_;
    frame_ = other.frame_;
    rate_ = other.rate_;
    frames_ = other.frames_;
    decoded_ = other.decoded_;
    raw_ = std::move(other.raw_);
    raw_used_ = other.raw_used_;
    in_ = std::move(other.in_);
    in_base_ = other.in_base_;
    k_ = other.k_;
    i_ = other.i_;
    num_ = other.num_;
    return *this;
}

WavReader::~WavReader() {
    if (owns_fd_)
        ::close(fd_);
}

// Serves the bytes in memory first, then the descriptor, and returns the count, 0 at the end or -1
// with errno set. It may give fewer than `n`: a call never spans memory and descriptor, and a pipe
// hands over what it has. Callers must loop.
long long WavReader::source_read(std::uint8_t *buf, std::size_t n) {
    if (pos_ < mem_.size()) {
        const std::size_t take = std::min<std::uint64_t>(n, mem_.size() - pos_);
        std::memcpy(buf, mem_.data() + pos_, take);
        pos_ += take;
        return static_cast<long long>(take);
    }
    if (fd_ < 0)
        return 0;
    for (;;) {
        // A signal arriving before any data is no error, so the read is tried again.
        const ssize_t got = ::read(fd_, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            pos_ += static_cast<std::uint64_t>(got);
        return got;
    }
}

// Called only for seekable sources. Memory needs no system call, since source_read indexes it by
// pos_; for a file, pos_ and the descriptor's offset must move together.
bool WavReader::source_seek(std::uint64_t pos) {
    if (fd_ >= 0 && mem_.empty()) {
        if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0)
            return false;
    }
    pos_ = pos;
    return true;
}

// Moves `n` bytes ahead; a stream gets there by reading and discarding. False when the source ends
// or fails first.
bool WavReader::source_skip(std::uint64_t n) {
    if (seekable_)
        return source_seek(pos_ + n);
    std::uint8_t scratch[4096];
    while (n > 0) {
        const long long got = source_read(scratch, std::min<std::uint64_t>(n, sizeof scratch));
        if (got <= 0)
            return false;
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Walks the chunks after the 12-byte RIFF header, noting the format and where the audio lies, then
// checks both and sets up the decoding. A `max_seconds` of 0 means no limit.
std::expected<void, std::string> WavReader::read_header(double max_seconds) {
    // Reads exactly `n` bytes unless the source ends first; how many, or -1 on an error.
    int read_error = 0;
    const auto take = [&](std::uint8_t *buf, std::size_t n) {
        std::size_t have = 0;
        while (have < n) {
            const long long got = source_read(buf + have, n - have);
            if (got < 0) {
                read_error = errno;
                return have;
            }
            if (got == 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        return have;
    };
    std::uint8_t head[12];
    const std::size_t got = take(head, sizeof head);
    if (read_error != 0)
        return std::unexpected(errno_text(read_error));
    if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::unexpected("non è un file WAV");
    // 12 bytes of header plus 8 for one chunk header; this also keeps the first subtraction in the
    // loop from wrapping.
    if (size_ && *size_ < 20)
        return std::unexpected("formato mancante");

    std::optional<Format> format;
    std::optional<Data> data;
    std::uint64_t pos = 12;
    for (;;) {
        // pos stays below the size here, because the walk stops once the next chunk would start at
        // or past the end.
        if (size_ && *size_ - pos < 8)
            break;
        std::uint8_t chunk[8];
        if (take(chunk, 8) < 8)
            break;
        const std::uint32_t declared = u32_at(chunk + 4);
        const std::uint64_t body = pos + 8;
        // A file cut short still yields what it holds: 1000 bytes declared with 600 left gives
        // 600. A stream's size is unknown, so the declared length stands until read meets the end.
        const std::uint64_t usable =
            size_ ? std::min<std::uint64_t>(declared, *size_ - body) : std::uint64_t{declared};
        std::uint64_t consumed = 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::uint8_t f[40];
            const std::size_t have =
                take(f, static_cast<std::size_t>(std::min<std::uint64_t>(usable, sizeof f)));
            // Counted so that the skip below covers only the rest of the chunk, which matters when
            // reading forward.
            consumed = have;
            if (have >= 16) {
                Format next;
                next.code = u16_at(f);
                // A channel count of 0 is taken as 1, so the frame size never becomes 0.
                next.channels = std::max<std::uint16_t>(u16_at(f + 2), 1);
                next.rate = u32_at(f + 4);
                next.bits = u16_at(f + 14);
                // The extensible format keeps its real code in the first two bytes of the
                // subformat at offset 24, hence at least 26 bytes.
                if (next.code == FORMAT_EXTENSIBLE && have >= 26)
                    next.code = u16_at(f + 24);
                format = next;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // In a seekable source the walk goes on, so the format may come after the audio, and a
            // later data chunk replaces an earlier one.
            data = Data{static_cast<std::size_t>(body), static_cast<std::size_t>(usable)};
            // A stream cannot come back here: its audio must follow the format.
            if (!seekable_)
                break;
        }
        // The pad byte of an odd size; a chunk running past the end ends the walk.
        const std::uint64_t next = body + declared + (declared & 1u);
        if (size_ && next >= *size_)
            break;
        if (!source_skip(next - body - consumed))
            break;
        pos = next;
    }
    if (read_error != 0)
        return std::unexpected(errno_text(read_error));
    if (!format)
        return std::unexpected("formato mancante");
    if (!data)
        return std::unexpected("dati audio mancanti");

    // At least 1, so a depth below 8 bits cannot make the division below one by zero. 16-bit
    // stereo gives frames of 4 bytes, and 10 bytes of audio then hold 2 frames, the last 2 bytes
    // being ignored.
    const std::size_t width = std::max(format->bits / 8, 1);
    frame_ = width * format->channels;
    frames_ = data->length / frame_;
    // With no whole frame there is nothing to decode, so the format is not checked.
    if (frames_ == 0)
        return {};
    const std::uint16_t code = format->code, bits = format->bits;
    const bool pcm = code == FORMAT_PCM;
    if (!((pcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
          (code == FORMAT_FLOAT && bits == 32)))
        return std::unexpected(
            fmt::format("formato WAV non gestito (tipo {}, {} bit)", code, bits));
    if (format->rate < WAV_MIN_RATE)
        return std::unexpected(
            fmt::format("frequenza di campionamento non valida ({} Hz)", format->rate));
    rate_ = format->rate;
    value_ = !pcm ? float32 : bits == 8 ? pcm8 : bits == 16 ? pcm16 : bits == 24 ? pcm24 : pcm32;
    // length() needs frames_ and rate_, both set by now.
    const double seconds = static_cast<double>(length()) / SAMPLE_HZ;
    if (max_seconds > 0.0 && seconds > max_seconds)
        return std::unexpected(
            fmt::format("file troppo lungo: {:.1f} ore di audio (al massimo {:.0f})",
                        seconds / 3600.0, max_seconds / 3600.0));
    // The walk has moved past the audio, so go back to it. A stream stopped right behind the data
    // header and is already there.
    if (seekable_ && !source_seek(data->start))
        return std::unexpected(errno_text(errno));
    return {};
}

// Number of output samples, rounded down: at twice SAMPLE_HZ, 1001 frames give 500.
std::uint64_t WavReader::length() const {
    return rate_ == SAMPLE_HZ ? frames_ : frames_ * SAMPLE_HZ / rate_;
}

// Decodes one more block into in_, which holds the frames from in_base_ up to decoded_. True means
// progress, though perhaps not a whole frame; false with an empty `error` means the end, otherwise
// a failed read.
bool WavReader::fill(std::string &error) {
    // What lies before the frame being interpolated is no longer needed.
    const auto done =
        static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(i_ - in_base_, in_.size()));
    in_.erase(in_.begin(), in_.begin() + done);
    in_base_ += static_cast<std::uint64_t>(done);
    if (decoded_ >= frames_)
        return false;
    // A multiple of the frame size: with 6-byte frames 262140 bytes, not 262144.
    if (raw_.empty())
        raw_.resize(std::max(frame_, BLOCK_BYTES / frame_ * frame_));
    // Stops at the end of the audio, so chunks behind it are never decoded as sound. raw_used_ is
    // always less than a frame, so at least one byte is wanted and a read of 0 can only mean the
    // end.
    const std::uint64_t left = (frames_ - decoded_) * frame_ - raw_used_;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size() - raw_used_, left));
    const long long got = source_read(raw_.data() + raw_used_, want);
    if (got < 0) {
        error = errno_text(errno);
        return false;
    }
    if (got == 0)
        return false;
    const std::size_t have = raw_used_ + static_cast<std::size_t>(got);
    const std::size_t whole = have / frame_;
    // One loop per format, so the conversion is inlined rather than called per frame.
    const std::uint8_t *at = raw_.data();
    if (value_ == pcm16)
        decode_frames<pcm16>(at, whole, frame_, in_);
    else if (value_ == pcm8)
        decode_frames<pcm8>(at, whole, frame_, in_);
    else if (value_ == pcm24)
        decode_frames<pcm24>(at, whole, frame_, in_);
    else if (value_ == pcm32)
        decode_frames<pcm32>(at, whole, frame_, in_);
    else
        decode_frames<float32>(at, whole, frame_, in_);
    // A short read may split a frame: 10 bytes of 4-byte frames decode as 2, and the last 2 bytes
    // move to the front to be completed by the next read.
    raw_used_ = have - whole * frame_;
    std::memmove(raw_.data(), raw_.data() + whole * frame_, raw_used_);
    decoded_ += whole;
    return true;
}

// Fills `out` as far as the audio goes; fewer samples than asked mean the end. Sample k_ lies at
// frame i_ plus num_ / SAMPLE_HZ, and a rate other than SAMPLE_HZ is converted by linear
// interpolation between that frame and the next.
std::expected<std::size_t, std::string> WavReader::read(std::span<float> out) {
    std::size_t produced = 0;
    std::string error;
    std::uint64_t n = length();
    while (produced < out.size()) {
        if (k_ >= n)
            break;
        // Interpolation also needs the following frame, except at the last one. k_ < n guarantees
        // that i_ is below frames_.
        const std::uint64_t need = i_ + 1 < frames_ ? i_ + 1 : i_;
        if (need >= in_base_ + in_.size()) {
            if (!fill(error)) {
                if (!error.empty())
                    return std::unexpected(error);
                // The source ended before the header said: what arrived is all there is.
                frames_ = std::min(frames_, decoded_);
                n = length();
            }
            // Check again: fill may have added too little, or n may have shrunk to or below k_.
            continue;
        }
        const double s = in_[i_ - in_base_];
        if (rate_ == SAMPLE_HZ) {
            out[produced++] = static_cast<float>(s);
            ++i_;
        } else {
            // The last frame has no successor and is held.
            const double t = i_ + 1 < frames_ ? in_[i_ + 1 - in_base_] : s;
            out[produced++] =
                static_cast<float>(s + (t - s) * (static_cast<double>(num_) / SAMPLE_HZ));
            // Whole and fractional steps are kept as integers, so the position never drifts. At
            // 1.5 times SAMPLE_HZ, sample 1 lies halfway between frames 1 and 2, and sample 2
            // exactly on frame 3.
            i_ += rate_ / SAMPLE_HZ;
            num_ += rate_ % SAMPLE_HZ;
            if (num_ >= SAMPLE_HZ) {
                num_ -= SAMPLE_HZ;
                ++i_;
            }
        }
        ++k_;
    }
    return produced;
}

namespace {

// Drains a reader into one vector, passing on an error from opening or reading.
std::expected<std::vector<float>, std::string> read_all(std::expected<WavReader, std::string> r) {
    if (!r)
        return std::unexpected(r.error());
    try {
        // Sized from the header in one go; a length too large for memory is reported as an error
        // by the handler below.
        std::vector<float> out(static_cast<std::size_t>(r->length()));
        std::size_t used = 0;
        while (used < out.size()) {
            const auto got = r->read(std::span<float>(out).subspan(used));
            if (!got)
                return std::unexpected(got.error());
            if (*got == 0)
                break;
            used += *got;
        }
        // Drops the tail that was never filled when the source ended early.
        out.resize(used);
        return out;
    } catch (const std::bad_alloc &) {
        return std::unexpected(std::string(WAV_NO_MEMORY));
    }
}

} // namespace

std::expected<std::vector<float>, std::string> parse_wav(std::span<const std::uint8_t> bytes) {
    return read_all(WavReader::from_memory(bytes));
}

std::expected<std::vector<float>, std::string> read_wav(const std::filesystem::path &path,
                                                        double max_seconds) {
    return read_all(WavReader::open(path, max_seconds));
}

} // namespace telvik
