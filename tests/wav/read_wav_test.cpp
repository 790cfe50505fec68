/*
 * Builds WAV files in memory chunk by chunk and checks what the reader makes of them: float
 * samples of the first channel at 11025 Hz, or an exact error text. Byte vectors go through
 * parse_wav, paths through read_wav, and WavReader hands out the same samples in blocks. The
 * layout cases that yield samples are already at 11025 Hz, so they show decoding alone; the
 * resampling tests then vary the rate. Tests that need the disk share a fixture that makes a
 * directory before each test and removes it afterwards.
 */
#include "support/test_dir.h"
#include "wav/read_wav.h"

#include "wav/wav_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvik {
namespace {

using test::Bytes;
using test::chunk;
using test::fmt_body;
using test::riff;

// The error text is only evaluated when the check fails, since a successful result has none to
// give. A failed parse returns an empty vector, so the caller's comparison still runs and reports.
std::vector<float> parse_ok(const Bytes &bytes) {
    auto result = parse_wav(bytes);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(std::vector<float>{});
}

// An unexpected success returns a placeholder, because error() may only be asked of a failed
// result.
std::string parse_error(const Bytes &bytes) {
    auto result = parse_wav(bytes);
    EXPECT_FALSE(result.has_value());
    return result.has_value() ? std::string("(nessun errore)") : result.error();
}

// The name becomes part of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct LayoutCase {
    const char *name;
    Bytes file;
    std::vector<float> expected;
};

class ReadWavLayout : public testing::TestWithParam<LayoutCase> {};

// Compared without a tolerance: the expected values are binary fractions that a float holds
// exactly, such as 32767 / 32768.
TEST_P(ReadWavLayout, ReadsFirstChannelAsFloat) {
    EXPECT_EQ(parse_ok(GetParam().file), GetParam().expected);
}

Bytes data16(std::initializer_list<std::int16_t> v) {
    return chunk("data", test::pcm16(v));
}
// Format 1 with 16 bits at 11025 Hz, the rate at which samples come out one for one.
Bytes fmt16(std::uint16_t channels = 1) {
    return chunk("fmt ", fmt_body(1, channels, 11025, 16));
}

// Integers are divided by half their range, so the lowest value gives -1 and the highest stays
// just below 1. Eight-bit samples are unsigned around 128: 64 gives (64 - 128) / 128 = -0.5. Wider
// ones are signed with the low byte first: 00 00 40 is 4194304, and 4194304 / 8388608 = 0.5.
// Chunks may come in either order and the last usable one of a kind counts; a fmt chunk of 14
// bytes is passed over and leaves the earlier one in force.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadWavLayout,
    testing::Values(
        LayoutCase{"pcm8",
                   riff({chunk("fmt ", fmt_body(1, 1, 11025, 8)), chunk("data", {0, 128, 255, 64})}),
                   {-1.0f, 0.0f, 127.0f / 128, -0.5f}},
        LayoutCase{"pcm16", riff({fmt16(), data16({-32768, 0, 32767, 16384})}),
                   {-1.0f, 0.0f, 32767.0f / 32768, 0.5f}},
        LayoutCase{"pcm24",
                   riff({chunk("fmt ", fmt_body(1, 1, 11025, 24)),
                         chunk("data", {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00,
                                        0x00, 0x40})}),
                   {-1.0f, 8388607.0f / 8388608, -1.0f / 8388608, 0.5f}},
        LayoutCase{"pcm32",
                   riff({chunk("fmt ", fmt_body(1, 1, 11025, 32)),
                         chunk("data", {0, 0, 0, 0x80, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF})}),
                   {-1.0f, 0.5f, static_cast<float>(-1.0 / 2147483648.0)}},
        LayoutCase{"float32_unclamped",
                   riff({chunk("fmt ", fmt_body(3, 1, 11025, 32)),
                         chunk("data", test::floats({1.5f, -2.0f, 0.25f}))}),
                   {1.5f, -2.0f, 0.25f}},
        LayoutCase{"extensible_pcm16",
                   riff({chunk("fmt ", test::extensible_body(1, 1, 11025, 16)),
                         data16({-16384, 8192})}),
                   {-0.5f, 0.25f}},
        LayoutCase{"extensible_float",
                   riff({chunk("fmt ", test::extensible_body(3, 1, 11025, 32)),
                         chunk("data", test::floats({0.75f}))}),
                   {0.75f}},
        LayoutCase{"stereo_takes_left", riff({fmt16(2), data16({100, -1, 200, -1, 300, -1})}),
                   {100.0f / 32768, 200.0f / 32768, 300.0f / 32768}},
        LayoutCase{"zero_channels_count_as_one", riff({fmt16(0), data16({100, 200})}),
                   {100.0f / 32768, 200.0f / 32768}},
        LayoutCase{"odd_and_unknown_chunks_skipped",
                   riff({chunk("LIST", {'a', 'b', 'c'}), fmt16(), chunk("junk", {1, 2, 3, 4, 5}),
                         data16({8192})}),
                   {0.25f}},
        LayoutCase{"fmt_after_data", riff({data16({8192, -8192}), fmt16()}), {0.25f, -0.25f}},
        LayoutCase{"later_chunks_replace_earlier",
                   riff({chunk("fmt ", fmt_body(1, 1, 11025, 8)), data16({1, 2}), fmt16(),
                         data16({8192})}),
                   {0.25f}},
        LayoutCase{"short_fmt_skipped",
                   riff({fmt16(), chunk("fmt ", Bytes(14, 0)), data16({8192})}),
                   {0.25f}},
        // Declared longer than the file: the part present is read, the partial frame dropped.
        LayoutCase{"truncated_data",
                   [] {
                       // The last argument is the size written in the header, 1000, while five
                       // bytes follow: 0x2000 is 8192 and gives 0.25, 0xE000 is -8192 and gives
                       // -0.25, and the single 0x01 is half a sample.
                       Bytes f = riff({fmt16(), chunk("data", {0x00, 0x20, 0x00, 0xE0, 0x01}, 1000)});
                       return f;
                   }(),
                   {0.25f, -0.25f}},
        LayoutCase{"unfinished_recording_is_empty",
                   [] {
                       // The header says 0 bytes, so the four bytes appended behind it do not
                       // count as audio; they are also too few for the eight-byte header of
                       // another chunk.
                       Bytes f = riff({fmt16(), chunk("data", {}, 0)});
                       const Bytes samples = test::pcm16({1000, 2000});
                       f.insert(f.end(), samples.begin(), samples.end());
                       return f;
                   }(),
                   {}},
        // No complete frame: empty, even for a format that could not be read.
        LayoutCase{"no_frame_no_format_check",
                   riff({chunk("fmt ", fmt_body(6, 1, 8000, 8)), chunk("data", {})}),
                   {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct ErrorCase {
    const char *name;
    Bytes file;
    std::string error;
};

class ReadWavError : public testing::TestWithParam<ErrorCase> {};

// The whole message is compared, so a change of wording or of the numbers in it fails here.
TEST_P(ReadWavError, FailsWithItsText) {
    EXPECT_EQ(parse_error(GetParam().file), GetParam().error);
}

// Copies as many bytes as the view holds, so the views given a length of 12 or 19 keep their zero
// bytes.
Bytes just(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// With both chunks absent the missing format is reported, not the missing data. Nineteen bytes
// leave seven after the file header, one short of a chunk header, so no fmt chunk is found. An
// extensible format is reported by its subformat (6), or as 65534, which is 0xFFFE, when it
// carries none. A rate of 999 Hz is refused; the resampling tests below show 1000 Hz accepted.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReadWavError,
    testing::Values(
        ErrorCase{"empty", {}, "non è un file WAV"},
        ErrorCase{"eleven_bytes", just("RIFF\0\0\0\0WAV"), "non è un file WAV"},
        ErrorCase{"not_riff", just("RIFX\0\0\0\0WAVEfmt \0\0\0\0"), "non è un file WAV"},
        ErrorCase{"not_wave", just("RIFF\0\0\0\0AVI fmt \0\0\0\0"), "non è un file WAV"},
        ErrorCase{"twelve_bytes", just(std::string_view("RIFF\0\0\0\0WAVE", 12)),
                  "formato mancante"},
        ErrorCase{"nineteen_bytes", just(std::string_view("RIFF\0\0\0\0WAVEfmt \0\0\0", 19)),
                  "formato mancante"},
        ErrorCase{"no_fmt", riff({data16({1, 2})}), "formato mancante"},
        ErrorCase{"fmt_too_short", riff({chunk("fmt ", Bytes(14, 0)), data16({1})}),
                  "formato mancante"},
        ErrorCase{"no_data", riff({fmt16()}), "dati audio mancanti"},
        ErrorCase{"alaw", riff({chunk("fmt ", fmt_body(6, 1, 8000, 8)), chunk("data", {1, 2})}),
                  "formato WAV non gestito (tipo 6, 8 bit)"},
        ErrorCase{"mulaw", riff({chunk("fmt ", fmt_body(7, 1, 8000, 8)), chunk("data", {1, 2})}),
                  "formato WAV non gestito (tipo 7, 8 bit)"},
        ErrorCase{"pcm12", riff({chunk("fmt ", fmt_body(1, 1, 11025, 12)), data16({1})}),
                  "formato WAV non gestito (tipo 1, 12 bit)"},
        ErrorCase{"float64",
                  riff({chunk("fmt ", fmt_body(3, 1, 11025, 64)), chunk("data", Bytes(8, 0))}),
                  "formato WAV non gestito (tipo 3, 64 bit)"},
        ErrorCase{"extensible_without_subformat",
                  riff({chunk("fmt ", fmt_body(0xFFFE, 1, 11025, 16)), data16({1})}),
                  "formato WAV non gestito (tipo 65534, 16 bit)"},
        ErrorCase{
            "extensible_alaw",
            riff({chunk("fmt ", test::extensible_body(6, 1, 8000, 8)), chunk("data", {1, 2})}),
            "formato WAV non gestito (tipo 6, 8 bit)"},
        ErrorCase{"rate_zero", riff({chunk("fmt ", fmt_body(1, 1, 0, 16)), data16({1})}),
                  "frequenza di campionamento non valida (0 Hz)"},
        ErrorCase{"rate_999", riff({chunk("fmt ", fmt_body(1, 1, 999, 16)), data16({1})}),
                  "frequenza di campionamento non valida (999 Hz)"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// Sample i is i / 65536, exact in a float, so an output multiplied by 65536 gives the input
// position it was taken from.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(i) / 65536.0f;
    return v;
}

// Float samples are not scaled on reading, so the results show the interpolation alone.
Bytes float_file(std::uint32_t rate, const std::vector<float> &samples) {
    return riff({chunk("fmt ", fmt_body(3, 1, rate, 32)), chunk("data", test::floats(samples))});
}

// A ramp stays a ramp under linear interpolation, so every output shows its exact position.
TEST(ReadWavResample, InterpolatesLinearlyAtEveryRate) {
    // Two rates above 11025 Hz and two below, so both directions are covered.
    for (std::uint32_t rate : {48000u, 44100u, 8000u, 1000u}) {
        SCOPED_TRACE(rate);
        const std::size_t m = rate; // one second
        const auto out = parse_ok(float_file(rate, ramp(m)));
        ASSERT_EQ(out.size(), 11025u); // floor(m * 11025 / rate), exact
        // Input samples per output sample: at 44100 Hz it is 4, so output k lies at input position
        // 4k.
        const double r = rate / 11025.0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            // When upsampling, the last positions pass the final input and stay on it: at 1000 Hz
            // output 11024 would lie at 999.91, but the last sample is 999.
            const double p = std::min(k * r, static_cast<double>(m - 1));
            // One input step is about 1.5e-5, so the tolerance allows less than a tenth of a
            // sample in position. ASSERT stops at the first wrong output instead of listing
            // thousands.
            ASSERT_NEAR(out[k], p / 65536.0, 1e-6) << k;
        }
    }
}

TEST(ReadWavResample, LengthsAndLastSample) {
    // 10 samples at 44100 Hz: ratio 4, two outputs at positions 0 and 4.
    EXPECT_EQ(parse_ok(float_file(44100, ramp(10))), (std::vector<float>{0.0f, 4.0f / 65536}));
    // Upsampling past the last input holds its value instead of reading beyond it.
    const auto up = parse_ok(float_file(8000, {0.0f, 1.0f}));
    // 2 * 11025 / 8000 = 2.76 gives two outputs; the second lies at position 0.73 between 0 and 1,
    // so its value equals its position.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_FLOAT_EQ(up[1], 8000.0f / 11025);
    // 11025 / 5512 is just over 2, so a single sample gives two outputs, the second held.
    const auto held = parse_ok(float_file(5512, {0.5f}));
    EXPECT_EQ(held, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(parse_ok(float_file(1000, {0.5f})).size(), 11u);
    // 4 * 11025 / 48000 = 0.92 rounds down to nothing: a success with no samples, not an error.
    EXPECT_EQ(parse_ok(float_file(48000, {0.5f, 0.5f, 0.5f, 0.5f})).size(), 0u);
}

using test::own_test_dir;

// A new fixture object is made for each test, and TearDown runs even after a failed ASSERT, so no
// files stay behind.
class ReadWavFile : public testing::Test {
protected:
    std::filesystem::path dir = own_test_dir();
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ReadWavFile, ReadsFromDiskAndPassesSystemErrors) {
    const Bytes bytes = riff({fmt16(), data16({8192, -8192})});
    {
        // The inner block closes the stream, so the bytes are on disk before read_wav opens the
        // file.
        std::ofstream out(dir / "a.wav", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(read_wav(dir / "a.wav"), (std::vector<float>{0.25f, -0.25f}));
    EXPECT_EQ(read_wav(dir / "missing.wav").error(), "No such file or directory");
    // A directory gives the system's own text, unlike the device and the named pipe below, which
    // are refused as not being WAV files.
    EXPECT_EQ(read_wav(dir).error(), "Is a directory");
}

// Samples of a file read back a block at a time, `block` samples per call.
std::vector<float> in_blocks(WavReader reader, std::size_t block) {
    std::vector<float> out, buffer(block);
    for (;;) {
        // A count of 0 marks the end. A failed read is recorded and also ends the loop, so it
        // cannot run forever.
        const auto got = reader.read(buffer);
        EXPECT_TRUE(got.has_value());
        if (!got || *got == 0)
            return out;
        // Only the first *got values belong to this call; the rest of the buffer is left from
        // earlier ones.
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

// Replaces any earlier content, and the stream is closed on return, so callers can resize or open
// the file at once.
void write_bytes(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Read in blocks of any size, from a file or through a pipe, the samples are those of the whole
// file read at once: the interpolation carries its position across blocks.
TEST_F(ReadWavFile, BlocksGiveTheSamplesOfTheWholeFile) {
    std::vector<std::int16_t> ramp(5000);
    // Steps of 7919 modulo 65536 scatter the values without repeating one within 5000 samples
    // (-32768, -24849, ...), so a lost, doubled or swapped sample shows up.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>((i * 7919) % 65536 - 32768);
    Bytes samples;
    for (const auto v : ramp)
        test::put_le(samples, static_cast<std::uint16_t>(v), 2);
    for (const std::uint32_t rate : {11025u, 48000u, 8000u, 44100u}) {
        SCOPED_TRACE(rate);
        // The LIST chunk stands before the format, so the reader has to get past it on the pipe
        // too, where seeking is impossible.
        const Bytes bytes = riff({chunk("LIST", Bytes(7, 'x')),
                                  chunk("fmt ", fmt_body(1, 1, rate, 16)), chunk("data", samples)});
        const auto whole = parse_wav(bytes);
        ASSERT_TRUE(whole);
        ASSERT_FALSE(whole->empty());
        write_bytes(dir / "r.wav", bytes);
        // With blocks of 1 every output starts a new call; 4096 is less than the 5000 outputs at
        // 11025 Hz, so even that size needs a second block.
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            // Opened anew for each block size, because in_blocks takes the reader over and reads
            // it to the end.
            auto file = WavReader::open(dir / "r.wav");
            ASSERT_TRUE(file);
            // The length counts output samples and is known before any are read: 5000 samples at
            // 8000 Hz give 6890.
            EXPECT_EQ(file->length(), whole->size());
            EXPECT_EQ(in_blocks(std::move(*file), block), *whole) << block;
        }
        // A stream: the first bytes already read by the caller, the rest from a pipe.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The "RIFF" mark, the size and "WAVE": what a caller would read to recognise the file.
        const std::size_t prefix = 12;
        // The child writes while the parent reads. The parent must close its own copy of the write
        // end, or the pipe would never report its end.
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(fds[0]);
            // Pieces of 333 bytes, an odd number, can split a two-byte sample between two writes.
            // The child leaves with _exit so that it runs neither the remaining tests nor the
            // parent's cleanup.
            for (std::size_t at = prefix; at < bytes.size(); at += 333)
                if (::write(fds[1], bytes.data() + at,
                            std::min<std::size_t>(333, bytes.size() - at)) < 0)
                    ::_exit(1);
            ::_exit(0);
        }
        ::close(fds[1]);
        // The child starts writing after the prefix, so the prefix and the pipe together make up
        // the file exactly once.
        auto stream = WavReader::from_stream(fds[0], std::span(bytes).first(prefix));
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ(in_blocks(std::move(*stream), 1000), *whole);
        ::close(fds[0]);
        ::waitpid(writer, nullptr, 0);
    }
}

// A valid file of 4 GB (sparse here, so it takes no disk) is refused from its header, before
// anything is read into memory; an endless device is no WAV file at all.
TEST_F(ReadWavFile, HugeFilesAreRefusedBeyondTheLimit) {
    const auto path = dir / "huge.wav";
    write_bytes(path,
                riff({chunk("fmt ", fmt_body(1, 1, 11025, 16)), chunk("data", {}, 0xFFFFFFF0)}));
    // The file ends before the declared data does, so the bytes present count: (0xFFFFFFF8 - 44) /
    // 2 samples at 11025 Hz are 54.1 hours.
    ASSERT_EQ(::truncate(path.c_str(), 0xFFFFFFF8), 0);
    const auto refused = read_wav(path, WAV_MAX_SECONDS);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "file troppo lungo: 54.1 ore di audio (al massimo 4)");
    EXPECT_FALSE(WavReader::open(path, WAV_MAX_SECONDS));
    // Just under the limit it opens; what it holds is only counted, not read.
    const auto hours = static_cast<std::uint32_t>(WAV_MAX_SECONDS * 11025 * 2);
    // Here hours is a number of bytes: two for each sample up to the limit, 14400 * 11025 * 2 =
    // 317520000 for four hours. The 44 added below are the headers in front of the data.
    write_bytes(path, riff({chunk("fmt ", fmt_body(1, 1, 11025, 16)), chunk("data", {}, hours)}));
    ASSERT_EQ(::truncate(path.c_str(), 44 + hours), 0);
    const auto opened = WavReader::open(path, WAV_MAX_SECONDS);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->length(), hours / 2);

    EXPECT_EQ(read_wav("/dev/zero", WAV_MAX_SECONDS).error(), "non è un file WAV");
    // A named pipe nobody writes to: refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    // A plain blocking open of a pipe without a writer would hang the test here.
    EXPECT_EQ(read_wav(dir / "pipe.wav", WAV_MAX_SECONDS).error(), "non è un file WAV");
}

} // namespace
} // namespace telvik
