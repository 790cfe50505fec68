#include "cli/cli_process.h"
#include "support/test_dir.h"
#include "support/write_faults.h"

#include "wav/read_wav.h"
#include "wav/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvik {
namespace {

using test::run_cli;

using test::own_test_dir;

class Cli : public testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = own_test_dir();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const char *name) const { return (dir / name).string(); }

    std::string encode(std::vector<std::string> args, const std::string &text) {
        const std::string out = file("enc.wav");
        args.insert(args.begin(), {"encode", "-o", out});
        args.push_back(text);
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        return out;
    }

    std::string decode(std::vector<std::string> args, const std::string &path) {
        args.insert(args.begin(), "decode");
        args.push_back(path);
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
};

struct RoundTrip {
    const char *name;
    std::vector<std::string> encode_args, decode_args;
    std::string text, decoded;
};

// Names the case instead of dumping its bytes in test listings.
void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.name;
}

class CliRoundTrip : public Cli, public testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTrip, DecodesWhatItEncoded) {
    const auto &c = GetParam();
    // The output ends with a line break, as a text does.
    EXPECT_EQ(decode(c.decode_args, encode(c.encode_args, c.text)), c.decoded + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliRoundTrip,
    testing::Values(
        // Lower case is sent as upper case; a line feed goes out as CR LF and comes back as LF.
        RoundTrip{"defaults", {}, {}, "cq cq de IK2ABC 599 73?\nK", "CQ CQ DE IK2ABC 599 73?\nK"},
        RoundTrip{"tones_and_speed",
                  {"--mark", "1275", "--shift", "850", "--baud", "75", "--stop-bits", "2"},
                  {"--mark=1275", "--shift=850", "--baud=75"},
                  "RYRYRY 12345",
                  "RYRYRY 12345"},
        RoundTrip{"reverse", {"--reverse"}, {"--reverse"}, "REVERSE 1", "REVERSE 1"},
        RoundTrip{"bandpass_and_level", {"--level", "0.05"}, {"--bpf"}, "BPF 73", "BPF 73"},
        // Characters only the ITA2 figures have, and what the US table makes of them.
        RoundTrip{"ita2", {"--codeset", "ita2"}, {"--codeset", "ita2"}, "1+1=2", "1+1=2"},
        RoundTrip{"ita2_read_as_us", {"--codeset", "ita2"}, {}, "1+1=2", "1\"1;2"},
        // Without unshift-on-space the sender stays in figures after the space.
        RoundTrip{"no_uos_both", {"--no-uos"}, {"--no-uos"}, "1 2", "1 2"},
        RoundTrip{"no_uos_sender_only", {"--no-uos"}, {}, "1 2", "1 W"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// A signal sent 60 Hz above the receiver's Mark: signal tracking pulls the receiver onto it
// (the window's receive pipeline), while a fixed receiver garbles the opening pattern.
TEST_F(Cli, AfcFollowsAMistunedSignal) {
    const std::string text = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRY THE QUICK BROWN FOX 1234567890";
    const auto path = encode({"--mark", "2185"}, text);
    EXPECT_EQ(decode({"--afc"}, path), text + "\n");
    EXPECT_NE(decode({}, path), text + "\n");
}

// The receiver choice and the signal search: the robust receiver reads what the classic one
// reads; --search finds a signal far from the given tones and says so on standard error.
TEST_F(Cli, ReceiverChoiceAndSearch) {
    const std::string text = "CQ CQ DE IK2ABC IK2ABC PSE K 599 73";
    const auto path = encode({"--mark", "1500"}, text);
    EXPECT_EQ(decode({"--mark", "1500", "--receiver", "robust"}, path), text + "\n");
    EXPECT_EQ(decode({"--mark=1500", "--receiver=classic"}, path), text + "\n");
    EXPECT_NE(decode({"--receiver", "robust"}, path), text + "\n");
    for (const char *receiver : {"classic", "robust"}) {
        const auto r = run_cli({"decode", "--search", "--receiver", receiver, path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, text + "\n") << receiver;
        EXPECT_TRUE(r.err.starts_with("telvik-cli decode: Segnale trovato: Mark 1")) << r.err;
    }
}

TEST_F(Cli, EncodeWritesLeadInTextAndTail) {
    const auto path = encode({"--level", "0.25"}, "RY");
    const auto samples = read_wav(path);
    ASSERT_TRUE(samples.has_value()) << samples.error();
    // Half a second of Mark, LTRS LTRS R Y at 7.5 bits of 11025/45.45 samples, a quarter second
    // of Mark: 15545.98 samples, the last element ending within the last one.
    EXPECT_EQ(samples->size(), 15546u);
    const auto &s = *samples;
    // The first half second is the Mark tone alone (2125 Hz) at the chosen level.
    double worst = 0;
    for (std::size_t k = 0; k < 5512; ++k) {
        const double tone = 0.25 * std::sin(2 * std::numbers::pi * 2125.0 * (k + 1) / 11025.0);
        worst = std::max(worst, std::abs(s[k] - tone));
    }
    EXPECT_LT(worst, 3.0 / 32768);
    // So is the last quarter second.
    double peak = 0;
    for (std::size_t k = s.size() - 2756; k < s.size(); ++k)
        peak = std::max(peak, static_cast<double>(std::abs(s[k])));
    EXPECT_NEAR(peak, 0.25, 0.01);
}

TEST_F(Cli, EncodeReadsTextFromStandardInput) {
    const auto out = file("in.wav");
    const auto r = run_cli({"encode", "-o", out}, "DA STDIN 1\nRIGA DUE\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(decode({}, out), "DA STDIN 1\nRIGA DUE\n");
}

// On noise the squelch decides whether anything is printed, and frame errors whether the
// garbage that gets through the squelch is kept.
TEST_F(Cli, SquelchAndFrameErrorOptionsReachTheReceiver) {
    const auto path = file("noise.wav");
    {
        auto w = WavWriter::create(path);
        ASSERT_TRUE(w.has_value());
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        std::vector<float> block(11025 * 20);
        for (auto &x : block)
            x = noise(rng);
        w->write(block);
        std::move(*w).finish();
    }
    const auto open = decode({"--squelch", "0"}, path);
    const auto closed = decode({"--squelch", "1200"}, path);
    const auto ignoring = decode({"--squelch", "0", "--ignore-frame-error"}, path);
    EXPECT_FALSE(open.empty());
    EXPECT_EQ(closed, "");
    EXPECT_GT(ignoring.size(), open.size());
}

TEST_F(Cli, DecodeFileErrorsExitOneWithTheReaderText) {
    const auto bad = file("alaw.wav");
    {
        // A-law: a real WAV the reader does not handle.
        const unsigned char bytes[] = {'R', 'I', 'F', 'F', 38, 0,  0, 0, 'W', 'A', 'V', 'E',
                                       'f', 'm', 't', ' ', 16, 0,  0, 0, 6,   0,   1,   0,
                                       64,  31,  0,   0,   64, 31, 0, 0, 1,   0,   8,   0,
                                       'd', 'a', 't', 'a', 2,  0,  0, 0, 1,   2};
        std::ofstream(bad, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }
    const auto text = file("text.wav");
    std::ofstream(text) << "solo testo\n";
    const std::pair<std::string, std::string> cases[] = {
        {file("missing.wav"), "No such file or directory"},
        {bad, "formato WAV non gestito (tipo 6, 8 bit)"},
        {text, "non è un file WAV"},
        {dir.string(), "Is a directory"},
    };
    for (const auto &[path, problem] : cases) {
        const auto r = run_cli({"decode", path});
        EXPECT_EQ(r.exit_code, 1) << path;
        EXPECT_EQ(r.err, "telvik-cli decode: impossibile aprire " + path + ": " + problem + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Cli, EncodeOutputErrorsExitOne) {
    const std::pair<std::string, std::string> cases[] = {
        {file("no/such/dir.wav"), "No such file or directory"},
        {"/dev/full", "No space left on device"}, // a device is written, never replaced
    };
    for (const auto &[path, problem] : cases) {
        const auto r = run_cli({"encode", "-o", path, "TEST"});
        EXPECT_EQ(r.exit_code, 1) << path;
        EXPECT_EQ(r.err, "telvik-cli encode: impossibile scrivere " + path + ": " + problem + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// On a full disk the old recording stays as it was and nothing of the new one is left.
TEST_F(Cli, EncodeOnAFullDiskKeepsTheOldFile) {
    const std::filesystem::path folder = dir / "full";
    const std::string old(711, 'o');
    int ran = 0;
    for (const auto fault : {test::WriteFault::FullDisk, test::WriteFault::FileSizeLimit}) {
        for (const bool over_old : {true, false}) {
            SCOPED_TRACE(std::string(test::fault_name(fault)) + (over_old ? " over" : " new"));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const std::string out = (folder / "out.wav").string();
            const auto problems = test::with_write_fault(
                fault, folder,
                [&] {
                    if (over_old)
                        std::ofstream(out, std::ios::binary) << old;
                },
                [&] {
                    std::string wrong;
                    const auto r = run_cli({"encode", "-o", out, "CQ CQ DE Q9FULL"});
                    if (r.exit_code != 1 ||
                        !r.err.starts_with("telvik-cli encode: impossibile scrivere " + out))
                        wrong += "exit " + std::to_string(r.exit_code) + ": " + r.err;
                    std::ifstream in(out, std::ios::binary);
                    const std::string now{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
                    if (over_old ? now != old : std::filesystem::exists(out))
                        wrong += "the file is now " + std::to_string(now.size()) + " bytes\n";
                    for (const auto &entry : std::filesystem::directory_iterator(folder))
                        if (entry.path() != out && entry.path().filename() != ".filler")
                            wrong += "left behind: " + entry.path().string() + "\n";
                    return wrong;
                });
            if (!problems)
                continue; // no namespaces here
            ++ran;
            EXPECT_EQ(*problems, "");
        }
    }
    EXPECT_GE(ran, 2);
}

// "-o -" puts the WAV on standard output, with the length in its header although a pipe cannot
// be rewound: the same bytes as the file, which "decode -" reads back.
TEST_F(Cli, EncodeToStandardOutputIsTheSameWav) {
    const std::string path = encode({"--mark", "1275"}, "CQ DE Q9PIPE");
    std::ifstream in(path, std::ios::binary);
    const std::string wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto r = run_cli({"encode", "--mark", "1275", "-o", "-", "CQ DE Q9PIPE"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, wav);
    const auto d = run_cli({"decode", "--mark", "1275", "-"}, r.out);
    EXPECT_EQ(d.out, "CQ DE Q9PIPE\n");
}

TEST_F(Cli, BadOptionsExitTwoWithUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"transcode"},
        {"decode"},
        {"decode", "--mark"},
        {"decode", "--mark", "abc", "x.wav"},
        {"decode", "--baud", "nan", "x.wav"},
        {"decode", "--codeset", "ebcdic", "x.wav"},
        {"decode", "--reverse=yes", "x.wav"},
        {"decode", "--afc=yes", "x.wav"},
        {"decode", "--receiver", "fancy", "x.wav"},
        {"decode", "--receiver"},
        {"decode", "--search=yes", "x.wav"},
        {"decode", "a.wav", "b.wav"},
        {"encode", "TEXT"},
        {"encode", "-o"},
        {"encode", "-o", "x.wav", "--baud", "0", "T"},
        {"encode", "-o", "x.wav", "--stop-bits", "-1", "T"},
        {"encode", "-o", "x.wav", "--level", "forte", "T"},
        {"encode", "-o", "x.wav", "--squelch", "5", "T"},
    };
    for (const auto &args : cases) {
        const auto r = run_cli(args);
        const std::string shown = args.empty() ? "(niente)" : args.back();
        EXPECT_EQ(r.exit_code, 2) << shown;
        EXPECT_NE(r.err.find("uso: telvik-cli"), std::string::npos) << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_FALSE(std::filesystem::exists("x.wav"));
}

// A value the receiver or the modulator cannot work with is refused with the option, the value
// and the range, in both commands, before any file is touched.
TEST_F(Cli, OutOfRangeValuesExitTwoWithTheRange) {
    const std::string wav = encode({}, "RY");
    const std::string out = file("out.wav");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const auto range = [](const char *rest) {
        return std::string("valore fuori dall'intervallo per ") + rest;
    };
    // The higher tone past what the receivers hear: they would narrow the shift and print junk.
    const auto space = [](const char *sum) {
        return std::string("Space fuori dall'intervallo: ") + sum + " Hz (al massimo 2700 Hz)";
    };
    const Case cases[] = {
        {{"decode", "--baud", "0", wav}, range("--baud: 0 (da 1 a 300 baud)")},
        {{"decode", "--mark", "-5", wav}, range("--mark: -5 (da 1 a 2650 Hz)")},
        {{"decode", "--mark", "2651", wav}, range("--mark: 2651")},
        {{"decode", "--shift", "-170", wav}, range("--shift: -170")},
        {{"decode", "--squelch", "1300", wav}, range("--squelch: 1300 (da 0 a 1200)")},
        {{"decode", "--mark", "2650", wav}, space("--mark 2650 + --shift 170 = 2820")},
        {{"decode", "--mark=2000", "--shift=1000", wav},
         space("--mark 2000 + --shift 1000 = 3000")},
        {{"encode", "-o", out, "--level", "1.5", "T"}, range("--level: 1.5 (da 0 a 1)")},
        {{"encode", "-o", out, "--level", "-0.1", "T"}, range("--level: -0.1")},
        {{"encode", "-o", out, "--mark", "3000", "T"}, range("--mark: 3000")},
        {{"encode", "-o", out, "--shift", "0", "T"}, range("--shift: 0")},
        {{"encode", "-o", out, "--baud", "1e6", "T"}, range("--baud: 1000000")},
        {{"encode", "-o", out, "--stop-bits", "0", "T"}, range("--stop-bits: 0 (da 1 a 10)")},
        {{"encode", "-o", out, "--stop-bits", "0.5", "T"}, range("--stop-bits: 0.5")},
        {{"encode", "-o", out, "--mark", "2650", "T"}, space("--mark 2650 + --shift 170 = 2820")},
        {{"encode", "-o", out, "--mark", "2000", "--shift", "1000", "T"},
         space("--mark 2000 + --shift 1000 = 3000")},
    };
    for (const Case &c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The highest pair the window offers is still taken.
    EXPECT_EQ(run_cli({"encode", "-o", out, "--mark", "2530", "T"}).exit_code, 0);
    std::filesystem::remove(out);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Cli, HelpGoesToStandardOutputAndExitsZero) {
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"-h"},
                                               {"decode", "--help"},
                                               {"encode", "--help"},
                                               {"adif", "--help"},
                                               {"rig", "--help"},
                                               {"rig", "-h"},
                                               {"decode", "--mark", "100", "-h"}}) {
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 0) << args.back();
        EXPECT_TRUE(r.out.starts_with("uso: telvik-cli")) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// After "--" every argument is text, so a text may begin with "-".
TEST_F(Cli, DoubleDashEndsTheOptions) {
    const std::string out = file("dash.wav");
    const auto r = run_cli({"encode", "-o", out, "--", "-RY", "--baud"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(decode({}, out), "-RY --BAUD\n");
    // And a file name beginning with "-" can be decoded.
    std::filesystem::rename(out, dir / "-x.wav");
    const auto d = run_cli({"decode", "--", file("-x.wav")});
    EXPECT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(d.out, "-RY --BAUD\n");
}

// Runs telvik-cli with standard output on `out_fd` (and SIGPIPE ignored when asked) and
// returns its exit code, with its standard error in `err`.
int run_with_stdout(const std::vector<std::string> &args, int out_fd, bool ignore_sigpipe,
                    std::string &err) {
    int err_pipe[2];
    if (::pipe(err_pipe) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignore_sigpipe)
            ::signal(SIGPIPE, SIG_IGN); // kept across exec
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        std::vector<char *> argv{const_cast<char *>(TELVIK_CLI_PATH)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TELVIK_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A full disk or a reader that went away is an error, as for the ADIF export; with SIGPIPE
// ignored the decoder must stop rather than decode on for nobody.
TEST_F(Cli, FailedWritesToStandardOutputExitOne) {
    const std::string wav = encode({}, "CQ CQ DE Q9TEST");
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    std::string err;
    EXPECT_EQ(run_with_stdout({"decode", wav}, full, false, err), 1);
    ::close(full);
    EXPECT_NE(err.find("scrittura sullo standard output non riuscita"), std::string::npos) << err;

    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]); // nobody reads
    err.clear();
    EXPECT_EQ(run_with_stdout({"decode", wav}, closed[1], true, err), 1);
    ::close(closed[1]);
    EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
}

// A WAV file given to "-" (through a pipe, as `arecord -t wav` or `cat f.wav` give it) is read
// as a WAV stream at its own rate and channels, not decoded as if it were raw 11025 Hz mono.
TEST_F(Cli, StandardInputTakesAWavStreamToo) {
    const auto samples = read_wav(encode({}, "WAV PIPE 73"));
    ASSERT_TRUE(samples);
    // Stereo at 22050 Hz: every sample twice in time, on both channels.
    std::string body;
    for (const float v : *samples) {
        const auto s16 = static_cast<std::int16_t>(std::lround(v * 32767.0f));
        for (int copy = 0; copy < 4; ++copy) {
            body += static_cast<char>(s16 & 0xFF);
            body += static_cast<char>((s16 >> 8) & 0xFF);
        }
    }
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // A streaming writer does not know the length: the sizes say "as long as possible".
    std::string wav = "RIFF" + le32(0xFFFFFFFF) + "WAVEfmt " + le32(16);
    wav += std::string("\x01\x00\x02\x00", 4) + le32(22050) + le32(22050 * 4) +
           std::string("\x04\x00\x10\x00", 4);
    wav += "data" + le32(0xFFFFFFFF) + body;
    const auto r = run_cli({"decode", "-"}, wav);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "WAV PIPE 73\n");
    EXPECT_EQ(r.err, "");
}

// Not a regular file, endless: refused at its first bytes instead of read into memory.
TEST_F(Cli, DecodeOfAnEndlessDeviceIsRefused) {
    const auto r = run_cli({"decode", "/dev/zero"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "telvik-cli decode: impossibile aprire /dev/zero: non è un file WAV\n");
}

std::string raw_pcm(const std::string &wav_path) {
    std::ifstream in(wav_path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.substr(44); // the writer's fixed header
}

TEST_F(Cli, DecodesRawPcmFromStandardInput) {
    const auto pcm = raw_pcm(encode({}, "PIPE 73\nK"));
    const auto r = run_cli({"decode", "-"}, pcm);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "PIPE 73\nK\n");
    EXPECT_EQ(r.err, "");
}

// A live decoder prints each character while its input is still open, and samples split
// across reads at odd byte counts are put back together.
TEST_F(Cli, StandardInputPrintsAsItDecodes) {
    const auto pcm = raw_pcm(encode({}, "LIVE TEXT"));
    // Up to the end of the fourth character: lead-in and two LTRS plus four, 7.5 bits each.
    const std::size_t cut = 2 * static_cast<std::size_t>(5513 + 6 * 1819.31 + 100);
    test::CliProcess p({"decode", "-"});
    for (std::size_t at = 0; at < cut; at += 1001)
        p.write_in(std::string_view(pcm).substr(at, std::min<std::size_t>(1001, cut - at)));
    p.read_out_until(4, 20000);
    EXPECT_EQ(p.out(), "LIVE");
    p.write_in(std::string_view(pcm).substr(cut));
    const auto r = p.finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "LIVE TEXT\n");
}

} // namespace
} // namespace telvik
