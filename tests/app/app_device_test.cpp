// Runs against the private sound server of tests/support/with_sound_server.sh: a null sink as
// the default sink, its monitor as the default source.
#include "app_fixture.h"

#include "app/receive_pipeline.h"
#include "audio/portaudio_streams.h"
#include "wav/wav_writer.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace telvik::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Heard {
    std::vector<float> samples; // from the moment PTT went on
    std::size_t at_release = 0; // samples heard when the transmission ended
    double seconds = 0.0;       // from the macro to the end of the transmission
    bool ended = false;
    bool queue_bounded = true;
    std::string alert; // what the window would show in orange
};

// Sends one macro from a new application, so that its first transmission opens a new playback
// stream, and records what the sink plays until half a second after the end.
Heard transmit_on_a_fresh_stream(AudioInput &monitor, const std::string &macro) {
    Platform platform;
    platform.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    RttyApp app(std::move(platform), std::nullopt, FrameTime::now());
    app.settings.macros[0].text = macro;
    Heard heard;
    auto listen = [&] {
        const auto got = monitor.take();
        heard.samples.insert(heard.samples.end(), got.begin(), got.end());
    };
    monitor.take();
    const auto started = Clock::now();
    app.run_macro(0);
    if (!app.transmitting()) {
        ADD_FAILURE() << app.status.audio_error().value_or(app.status.text());
        return heard;
    }
    while (app.transmitting() && Clock::now() - started < 30s) {
        std::this_thread::sleep_for(16ms);
        app.step(FrameTime::now());
        app.end_frame();
        listen();
        // Topped up to about 0.35 s, never beyond.
        heard.queue_bounded =
            heard.queue_bounded && app.transmit.output()->queued() <= TX_PLAYBACK_FILL;
    }
    heard.ended = !app.transmitting();
    heard.alert = app.transmit.alert().value_or("");
    heard.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    heard.at_release = heard.samples.size();
    for (const auto until = Clock::now() + 500ms; Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        listen();
    }
    return heard;
}

// One spinning process per processor, ended by PID when the test is done.
class Load {
public:
    Load() {
        // The processors this process may run on (all of them, unless an affinity mask says
        // otherwise).
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                          ? std::max(1, CPU_COUNT(&cpus))
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Load() {
        for (const pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// What minimodem, a receiver written elsewhere, makes of the recording (CR dropped).
std::optional<std::string> minimodem_reads(const std::vector<float> &samples) {
    if (std::system("minimodem --version >/dev/null 2>&1") != 0)
        return std::nullopt;
    const auto path = std::filesystem::path(testing::TempDir()) / "telvik_heard.wav";
    {
        auto wav = WavWriter::create(path);
        if (!wav)
            return std::nullopt;
        std::vector<float> padded(11025, 0.0f);
        padded.insert(padded.end(), samples.begin(), samples.end());
        padded.resize(padded.size() + 11025, 0.0f);
        wav->write(padded);
    }
    std::string text;
    const std::string command =
        "minimodem --rx -q -f '" + path.string() + "' -M 2125 -S 2295 rtty 2>/dev/null";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[256];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
            text.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove(path);
    std::erase(text, '\r');
    return text;
}

// The first and last samples of the tones, and the longest stretch between them where the
// sound fell away (2.9 ms windows below a third of the tone's level).
struct Tones {
    std::size_t first = 0, last = 0;
    double longest_gap_ms = 0.0;
};

Tones tones_of(const std::vector<float> &x) {
    Tones t;
    const auto loud = [](float v) { return std::abs(v) > 0.1f; };
    const auto first = std::ranges::find_if(x, loud);
    if (first == x.end())
        return t;
    t.first = static_cast<std::size_t>(first - x.begin());
    for (std::size_t i = 0; i < x.size(); ++i)
        if (loud(x[i]))
            t.last = i;
    constexpr std::size_t WINDOW = 32;
    std::size_t gap = 0, longest = 0;
    for (std::size_t i = t.first; i + WINDOW <= t.last; i += WINDOW) {
        float top = 0.0f;
        for (std::size_t k = i; k < i + WINDOW; ++k)
            top = std::max(top, std::abs(x[k]));
        gap = top < 0.5f / 3 ? gap + WINDOW : 0; // the level is 0.5
        longest = std::max(longest, gap);
    }
    t.longest_gap_ms = 1000.0 * static_cast<double>(longest) / 11025.0;
    return t;
}

// Ten transmissions in a row with every processor kept busy, each on a new playback stream
// (whose first moments are the hardest): every one comes out whole, decodes exactly here and in
// minimodem, and ends right after its last tone.
TEST(AppDevices, AfskOnFreshStreamsOfABusyMachineDecodesExactly) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "PULSE_SERVER is not set: run through tests/support/with_sound_server.sh";

    // What the sink plays, heard through a capture stream of the test's own.
    auto monitor = open_audio_input(std::nullopt);
    ASSERT_TRUE(monitor) << monitor.error();
    std::vector<float> first;
    for (auto until = Clock::now() + 10s; first.empty() && Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        first = (*monitor)->take(); // the first buffers take a while to come
    }
    ASSERT_FALSE(first.empty()) << "the monitor delivers nothing";

    const Load load;
    ASSERT_GT(load.size(), 0u);
    const std::string sent = "\nCQ DE N0CALL K\n";
    std::vector<double> lead_ms;
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(testing::Message() << "transmission " << run);
        Heard heard = transmit_on_a_fresh_stream(**monitor, "<TX>" + sent + "<RX>");
        ASSERT_TRUE(heard.ended) << "the transmission did not end by itself";
        EXPECT_TRUE(heard.queue_bounded);
        EXPECT_EQ(heard.alert, "");
        // Two LTRS and 17 characters at 165 ms each, then the device's delay and the tail.
        EXPECT_GT(heard.seconds, 19 * 0.165);
        EXPECT_LT(heard.seconds, 19 * 0.165 + 1.5);

        const Tones tones = tones_of(heard.samples);
        EXPECT_LT(tones.longest_gap_ms, 10.0) << "a dropout in the tones";
        // PTT (here: the end of the transmission) comes right after the last tone.
        EXPECT_LT(static_cast<double>(tones.last) - static_cast<double>(heard.at_release),
                  0.25 * 11025);
        lead_ms.push_back(1000.0 * static_cast<double>(tones.first) / 11025.0);

        // A receiver that has never heard anything may take a carrier's onset for a character.
        std::vector<float> padded(11025, 0.0f);
        padded.insert(padded.end(), heard.samples.begin(), heard.samples.end());
        ReceivePipeline rx(DemodSettings{});
        std::string text;
        rx.feed(padded, text);
        EXPECT_EQ(text, sent);
        if (const auto other = minimodem_reads(heard.samples)) {
            EXPECT_EQ(*other, sent) << "minimodem";
        }
    }
    std::ranges::sort(lead_ms);
    // For BENCHMARKS.md: from PTT to the first tone heard on the monitor (which adds its own
    // capture delay), median and worst of the ten.
    std::printf("PTT to first tone: median %.0f ms, worst %.0f ms (%zu spinning processes)\n",
                (lead_ms[4] + lead_ms[5]) / 2, lead_ms.back(), load.size());
}

// The server goes away 2 s into a transmission: the transmission ends by itself within a few
// seconds, with the reason in orange, and what was not played is not echoed. It ends the
// server, so it runs last.
TEST(AppDevices, ZSoundServerKilledMidTransmissionEndsIt) {
    const char *server = std::getenv("TELVIK_TEST_SOUND_SERVER_PID");
    if (!std::getenv("PULSE_SERVER") || !server)
        GTEST_SKIP() << "no private sound server: run through tests/support/with_sound_server.sh";
    Platform platform;
    platform.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    RttyApp app(std::move(platform), std::nullopt, FrameTime::now());
    const std::string text = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY";
    app.settings.macros[0].text = "<TX>" + text + "<RX>";
    app.run_macro(0);
    ASSERT_TRUE(app.transmitting()) << app.status.audio_error().value_or(app.status.text());
    const auto started = Clock::now();
    bool killed = false;
    std::optional<Clock::time_point> killed_at;
    while (app.transmitting() && Clock::now() - started < 30s) {
        std::this_thread::sleep_for(16ms);
        if (!killed && Clock::now() - started > 2s) {
            ASSERT_EQ(kill(static_cast<pid_t>(std::atoi(server)), SIGKILL), 0);
            killed = true;
            killed_at = Clock::now();
        }
        app.step(FrameTime::now());
        app.end_frame();
    }
    ASSERT_TRUE(killed);
    EXPECT_FALSE(app.transmitting()) << "still transmitting 28 s after the server went away";
    const double noticed = std::chrono::duration<double>(Clock::now() - *killed_at).count();
    EXPECT_LT(noticed, 5.0);
    ASSERT_TRUE(app.transmit.alert());
    EXPECT_TRUE(app.transmit.alert()->starts_with("Uscita audio persa")) << *app.transmit.alert();
    std::string echoed;
    for (const Line &line : app.received.lines())
        echoed += line_text(line, Kind::Tx);
    EXPECT_LT(echoed.size(), text.size());
    EXPECT_TRUE(text.starts_with(echoed)) << echoed;
    std::printf("sound server killed: transmission ended after %.2f s: %s\n", noticed,
                app.transmit.alert()->c_str());
}

} // namespace
} // namespace telvik::test
