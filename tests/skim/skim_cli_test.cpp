/*
 * Runs the command-line skimmer as a child process and checks what it prints and the code it exits
 * with. The fixture renders one synthetic band with two stations and stores the same samples
 * twice, as a WAV file and as headerless 16-bit samples, so the tests can feed them by path or
 * through a pipe. What comes out is compared with the scene that went in.
 */
#include "skim/band_scene.h"
#include "support/test_dir.h"
#include "wav/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <sys/wait.h>

using namespace telvik;

namespace {

struct ShellRun {
    // Stays -1 when the pipe cannot be opened or the shell does not exit normally, so neither
    // passes for a real exit code.
    int code = -1;
    std::string out;
};

// Runs the shell command line; standard output collected, standard error left to the test log.
ShellRun shell(const std::string &command) {
    ShellRun r;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buf[4096];
    std::size_t n = 0;
    // Reads to end of file before pclose: closing early could kill a child that is still writing.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code, which has to be unpacked from it.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SkimCli : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test::own_test_dir();
        std::filesystem::create_directories(dir_);
        scene_.seconds = 24.0;
        scene_.seed = 5;
        scene_.stations = {{"Q1XYZ", 700.0, 10.0, 0.0}, {"Q7QQ", 1550.0, 6.0, 2.0}};
        const SceneAudio audio = render_scene(scene_);
        auto wav = WavWriter::create(wav_path());
        ASSERT_TRUE(wav.has_value());
        wav->write(audio.samples);
        std::move(*wav).finish();
        std::ofstream raw(dir_ / "band.raw", std::ios::binary);
        for (const float x : audio.samples) {
            // Clamping first keeps the product within ±32767, so the cast to 16 bits cannot
            // overflow; 0.5 becomes 16383.5 and rounds to 16384.
            const auto v =
                static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767));
            // Low byte first whatever the host's byte order: 16384 (0x4000) is written as 00 40.
            raw.put(static_cast<char>(v & 0xff)).put(static_cast<char>((v >> 8) & 0xff));
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string wav_path() const { return (dir_ / "band.wav").string(); }
    std::string raw_path() const { return (dir_ / "band.raw").string(); }

    std::filesystem::path dir_;
    BandScene scene_;
};

} // namespace

// From a file: one line per line of text, seconds and Mark first, every station there.
TEST_F(SkimCli, PrintsEachChannelsLinesFromAFile) {
    const ShellRun r = shell(std::string(TELVIK_CLI_PATH) + " skim " + wav_path());
    ASSERT_EQ(r.code, 0);
    // regex_match has to cover the whole line, so stray text before or after the three
    // tab-separated fields fails the test.
    const std::regex layout(R"((\d+\.\d)\t(\d+)\t(.+))");
    std::set<double> heard;
    for (const std::string &line : lines_of(r.out)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
        const double mark = std::stod(m[2]);
        const auto station =
            std::find_if(scene_.stations.begin(), scene_.stations.end(),
                         [&](const SceneStation &st) { return std::fabs(st.mark - mark) < 30.0; });
        ASSERT_NE(station, scene_.stations.end()) << line;
        // Stores the scene's Mark, not the printed one, so many lines from one station count once
        // and the exact comparison below works.
        heard.insert(station->mark);
    }
    EXPECT_EQ(heard, (std::set<double>{700.0, 1550.0})) << r.out;
    EXPECT_NE(r.out.find("CQ TEST Q1XYZ Q1XYZ K"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CQ TEST Q7QQ Q7QQ K"), std::string::npos) << r.out;
}

// From standard input (raw samples): spots in the cluster layout, at dial plus Mark, each
// station once (the same call on the same frequency waits ten minutes).
TEST_F(SkimCli, SpotsFromStandardInput) {
    // The exit code of a pipeline is that of its last command, here the skimmer. The call is given
    // in lower case and expected back in upper case.
    const ShellRun r = shell("cat " + raw_path() + " | " + TELVIK_CLI_PATH +
                             " skim --spots --dial-khz 14080 --mycall q9me -");
    ASSERT_EQ(r.code, 0);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    std::set<std::string> calls;
    for (const std::string &line : lines) {
        EXPECT_TRUE(line.starts_with("DX de Q9ME-#:")) << line;
        EXPECT_NE(line.find(" RTTY "), std::string::npos) << line;
        EXPECT_NE(line.find(" dB 45 BPS CQ"), std::string::npos) << line;
        // The layout has fixed columns: 13 characters of prefix, 11 of frequency, two spaces, then
        // the call from column 26 to the next space.
        const std::string call = line.substr(26, line.find(' ', 26) - 26);
        const double khz = std::stod(line.substr(13, 11));
        calls.insert(call);
        const double mark = call == "Q1XYZ" ? 700.0 : 1550.0;
        // One decimal of a kHz can be 0.05 off: 1550 Hz gives 14081.55, printed as 14081.5 or
        // 14081.6. The extra 0.001 absorbs floating-point error.
        EXPECT_NEAR(khz, 14080.0 + mark / 1000.0, 0.051) << line;
    }
    EXPECT_EQ(calls, (std::set<std::string>{"Q1XYZ", "Q7QQ"}));

    // The spotter's own signal is never spotted.
    const ShellRun own =
        shell(std::string(TELVIK_CLI_PATH) + " skim --spots --mycall Q7QQ " + wav_path());
    ASSERT_EQ(own.code, 0);
    EXPECT_NE(own.out.find(" Q1XYZ "), std::string::npos) << own.out;
    EXPECT_EQ(own.out.find(" Q7QQ "), std::string::npos) << own.out;
}

// Bad arguments exit with 2 and print the usage line, while a well-formed command whose file
// cannot be opened exits with 1. Standard error is merged into the output because shell() collects
// standard output alone.
TEST_F(SkimCli, RefusesBadOptions) {
    for (const char *args : {"--channels 0 x.wav", "--channels 2.5 x.wav", "--receiver fast x.wav",
                             "--mycall Q9-X x.wav", "--dial-khz 10 x.wav", "--spots"}) {
        const ShellRun r = shell(std::string(TELVIK_CLI_PATH) + " skim " + args + " 2>&1");
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.out.find("uso: telvik-cli skim"), std::string::npos) << args << ": " << r.out;
    }
    const ShellRun missing = shell(std::string(TELVIK_CLI_PATH) + " skim /nonexistent.wav 2>&1");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.starts_with("telvik-cli skim: impossibile aprire /nonexistent.wav: "))
        << missing.out;
}
