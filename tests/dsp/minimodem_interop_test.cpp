// Interop with minimodem, an independent software modem: its RTTY transmission decoded here,
// and this modulator's AFSK decoded by it. Skipped where minimodem is not installed.
#include "dsp/demodulator.h"
#include "dsp/modulator.h"
#include "text/utf8.h"

#include "dsp/test_signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace telvik {
namespace {

namespace fs = std::filesystem;

bool have_minimodem() {
    // The shell returns a non-zero status when the command is not found, so a missing program and
    // a failing one both lead to a skip.
    return std::system("minimodem --version >/dev/null 2>&1") == 0;
}

// Returns what the command writes to standard output and ignores its exit status. If the pipe
// can't be opened the result is empty, which the callers notice through their own checks.
std::string run(const std::string &command) {
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[256];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
            text.append(buf, n);
        pclose(p);
    }
    return text;
}

// 16-bit mono PCM samples of a WAV file, from its "data" chunk.
std::vector<double> read_pcm16(const fs::path &path) {
    // A file that can't be opened gives no bytes, so the loop never runs and the result is empty.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<double> x;
    // Chunks begin after the 12 bytes of RIFF, size and WAVE. Each has a 4-byte name and a 4-byte
    // little-endian size, which is copied as it lies and so needs a little-endian host.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // The end is clipped to the file, so a size field larger than the data present can't
            // lead past the buffer.
            for (std::size_t i = at + 8; i + 2 <= std::min(bytes.size(), at + 8 + size); i += 2) {
                std::int16_t v;
                std::memcpy(&v, &bytes[i], 2);
                x.push_back(v / 32768.0);
            }
            break;
        }
        // Chunk bodies are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return x;
}

void write_pcm16(const fs::path &path, const std::vector<double> &x) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(x.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    // Bytes per second: 11025 samples of 2 bytes.
    u32(22050);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // A full-scale 1.0 becomes 16000, about half the 16-bit range, so the conversion can't
    // overflow for a modulator's sine.
    for (const double v : x)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 16000.0))));
}

// minimodem's RTTY puts Mark on the upper tone, 1585 Hz, and Space 170 Hz below it.
DemodSettings minimodem_tones() {
    DemodSettings s;
    // This is the lower tone. With reverse set, Mark goes to 1415 + 170 = 1585 Hz and Space stays
    // at 1415.
    s.mark = 1415.0;
    s.shift = 170.0;
    s.reverse = true;
    return s;
}

TEST(MinimodemInterop, ItsTransmissionDecodesHere) {
    if (!have_minimodem())
        GTEST_SKIP() << "minimodem not installed";
    const fs::path wav = fs::path(testing::TempDir()) / "telvik_from_minimodem.wav";
    run("echo 'RYRY CQ DE I2XYZ 599 73' | minimodem --tx rtty --samplerate 11025 -f '" +
        wav.string() + "' 2>/dev/null");
    const auto x = read_pcm16(wav);
    fs::remove(wav);
    // Stops the test here if minimodem wrote no file or less than about a second of sound. The
    // file is already removed by then.
    ASSERT_GT(x.size(), 11025U);
    Demodulator d(minimodem_tones());
    std::u32string heard;
    for (const double v : x)
        d.process(v, heard);
    EXPECT_EQ(utf8_encode(heard), "RYRY CQ DE I2XYZ 599 73\n"); // it sends a bare line feed
}

TEST(MinimodemInterop, OurTransmissionDecodesThere) {
    if (!have_minimodem())
        GTEST_SKIP() << "minimodem not installed";
    const DemodSettings s = minimodem_tones();
    Modulator m;
    m.mark = s.mark;
    m.shift = s.shift;
    m.reverse = s.reverse;
    // Stays off throughout, so the idle stretches before and after the text are steady Mark.
    m.diddle = false;
    std::vector<double> x = test::render(m, 5512);
    m.start();
    m.queue_text("RYRY CQ DE I2XYZ 599 73\n");
    test::append(x, test::render_queue(m, 3000));
    const fs::path wav = fs::path(testing::TempDir()) / "telvik_to_minimodem.wav";
    write_pcm16(wav, x);
    const std::string heard = run("minimodem --rx rtty -q -f '" + wav.string() + "' 2>/dev/null");
    fs::remove(wav);
    // Searches instead of comparing, so line endings or stray characters around the text don't
    // matter.
    EXPECT_NE(heard.find("RYRY CQ DE I2XYZ 599 73"), std::string::npos) << heard;
}

} // namespace
} // namespace telvik
