/*
 * Checks the WAV writer from its pure helpers up to whole files on disk. The header and sample
 * conversions are tested by value first; the fixture tests then push floats through a writer and
 * inspect the result twice, as raw bytes and through read_wav. Those tests share one directory,
 * emptied around each run, and one recording path. A writer is created, written to, then either
 * finished as an rvalue or simply destroyed.
 */
#include "support/test_dir.h"
#include "wav/wav_writer.h"

#include "wav/read_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace telvik {
namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::vector<std::uint8_t> &b, std::size_t at) {
    // Bytes promote to signed int, so the top one is cast first: shifting 0x80 or more left by 24
    // would not fit in an int. The caller must ensure that at + 3 is inside the vector.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(WavHeader, MatchesTheFixedLayout) {
    // Three 16-bit samples give 6 data bytes, so the RIFF size is 36 + 6 = 42 (0x2A). The rate is
    // 11025 (0x2B11) and the byte rate twice that.
    const std::vector<std::uint8_t> expected = {
        'R',  'I',  'F',  'F',  0x2A, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x22, 0x56,
        0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x06, 0x00, 0x00, 0x00};
    const auto h = header(3);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()), expected);
    // Sizes in unsigned 32-bit arithmetic.
    const auto big = header(0x8000'0000u);
    // 0x80000000 samples of 2 bytes make 2^32, which wraps to 0, leaving just the 36 in the RIFF
    // size.
    EXPECT_EQ(u32_at({big.begin(), big.end()}, 4), 36u);
    EXPECT_EQ(u32_at({big.begin(), big.end()}, 40), 0u);
}

TEST(WavSample, ClampsScalesAndTruncates) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // The scale is 32767 on both sides, so -32768 is not produced here. 0.5 gives 16383.5, cut
    // towards zero to 16383, and -0.5 mirrors it; rounding or flooring would fail one of them. NaN
    // passes no ordinary range comparison and has to come out as silence.
    const Case cases[] = {{0.0f, 0},
                          {1.0f, 32767},
                          {-1.0f, -32767},
                          {2.5f, 32767},
                          {-7.0f, -32767},
                          {0.5f, 16383},
                          {-0.5f, -16383},
                          {1e-5f, 0},
                          {-1e-5f, 0},
                          {std::numeric_limits<float>::infinity(), 32767},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(wav_sample(c.in), c.out) << c.in;
}

using test::own_test_dir;

class WavWriterTest : public testing::Test {
protected:
    std::filesystem::path dir = own_test_dir();
    // Built from dir, so it must stay declared after it: members initialise in declaration order.
    std::filesystem::path path = dir / "rec.wav";
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    WavWriter create() {
        auto w = WavWriter::create(path);
        EXPECT_TRUE(w.has_value()) << w.error();
        return std::move(*w);
    }
};

TEST_F(WavWriterTest, FinishedRecordingReadsBackQuantised) {
    {
        std::ofstream old(path);
        old << std::string(1000, 'x'); // create empties an existing file
    }
    auto w = create();
    const std::vector<float> first = {0.0f, 0.25f, -0.5f, 1.0f};
    const std::vector<float> second = {1.5f, -1.5f, 0.1f};
    w.write(first);
    w.write({});
    w.write(second);
    EXPECT_EQ(w.samples(), 7u);
    std::move(w).finish();

    const auto bytes = file_bytes(path);
    // Seven samples take 14 bytes; any remnant of the 1000 old ones would show in the size.
    ASSERT_EQ(bytes.size(), 44u + 14u);
    const auto h = header(7);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), bytes.begin()));

    const auto back = read_wav(path);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Writing scales by 32767 but reading divides by 32768, so values return slightly smaller:
    // 0.25 becomes 8191.75, is stored as 8191 and reads back as 8191/32768.
    const std::vector<float> expected = {0.0f,
                                         8191.0f / 32768,
                                         -16383.0f / 32768,
                                         32767.0f / 32768,
                                         32767.0f / 32768,
                                         -32767.0f / 32768,
                                         3276.0f / 32768};
    EXPECT_EQ(*back, expected);
}

TEST_F(WavWriterTest, EmptyFinishedRecordingIsValid) {
    create().finish();
    const auto bytes = file_bytes(path);
    const auto h = header(0);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(h.begin(), h.end()));
    // An empty vector here means a successful read of no samples, distinct from an error.
    EXPECT_EQ(read_wav(path), std::vector<float>{});
}

TEST_F(WavWriterTest, CreateReportsTheSystemError) {
    const auto w = WavWriter::create(dir / "no" / "such" / "folder.wav");
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error(), "No such file or directory");
    EXPECT_EQ(WavWriter::create(dir).error(), "Is a directory");
    // Opened, but the header cannot be written.
    EXPECT_EQ(WavWriter::create("/dev/full").error(), "No space left on device");
}

// A recording cut short by closing the program keeps its audio: the header is completed when
// the writer goes away, also after being moved.
TEST_F(WavWriterTest, DroppedWriterCompletesItsHeader) {
    {
        auto w = create();
        w.write(std::vector<float>(500, 0.25f));
        // At the end of the block, moved is destroyed before w, so the emptied w must not touch
        // the header afterwards.
        WavWriter moved = std::move(w);
        moved.write(std::vector<float>(200, -0.25f));
    }
    const auto bytes = file_bytes(path);
    EXPECT_EQ(u32_at(bytes, 4), 36u + 1400u);
    EXPECT_EQ(u32_at(bytes, 40), 1400u);
    const auto back = read_wav(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->size(), 700u);
}

// While recording, the header catches up about once a second of audio, so a crash loses at
// most that much.
TEST_F(WavWriterTest, HeaderKeptCurrentWhileRecording) {
    auto w = create();
    const std::vector<float> block(1000, 0.5f);
    for (int i = 0; i < 11; ++i)
        w.write(block);
    // 11 blocks are 11000 samples, just under the 11025 of one second; the twelfth passes it and
    // the header then covers all 12000, or 24000 bytes. The file is read while the writer is still
    // open, so the updates must have reached it by then.
    EXPECT_EQ(u32_at(file_bytes(path), 40), 0u) << "not yet a second";
    w.write(block);
    auto bytes = file_bytes(path);
    EXPECT_EQ(u32_at(bytes, 4), 36u + 24000u);
    EXPECT_EQ(u32_at(bytes, 40), 24000u);
    EXPECT_EQ(bytes.size(), 44u + 24000u) << "the samples follow the header, not overwritten";

    for (int i = 0; i < 30; ++i)
        w.write(block);
    const auto open_read = read_wav(path);
    ASSERT_TRUE(open_read.has_value());
    EXPECT_GE(open_read->size(), w.samples() - WAV_HEADER_UPDATE_SAMPLES);
    EXPECT_LE(open_read->size(), w.samples());
    std::move(w).finish();
    EXPECT_EQ(read_wav(path)->size(), 42000u);
}

// A failed write is not counted and leaves nothing behind, so later samples stay in step with
// the header; the first failure's text is kept for callers that care.
TEST_F(WavWriterTest, FailedWriteLeavesTheFileConsistent) {
    auto w = create();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the size limit raises SIGXFSZ, which by default ends the process; ignored, the
    // write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 44 + 2 * 600; // room for 600 samples
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    w.write(std::vector<float>(500, 0.25f));
    // The first 500 samples end at byte 1044 of the 1244 allowed, so 200 of these 600 bytes could
    // land before the failure.
    w.write(std::vector<float>(300, 0.5f)); // only part of it would fit
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(w.samples(), 500u);
    EXPECT_EQ(w.error(), "File too large");
    w.write(std::vector<float>(100, -0.25f));
    EXPECT_EQ(w.error(), "File too large") << "the first failure is the one kept";
    std::move(w).finish();

    const auto back = read_wav(path);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 600u);
    EXPECT_EQ((*back)[499], 8191.0f / 32768);
    // The third block must start right where the first ended; leftovers of the failed 0.5 block
    // would appear here as positive values.
    EXPECT_EQ((*back)[500], -8191.0f / 32768);
    EXPECT_EQ(file_bytes(path).size(), 44u + 1200u);
}

} // namespace
} // namespace telvik
