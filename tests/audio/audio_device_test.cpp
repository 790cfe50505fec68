// Runs against the private sound server that run_device_tests.sh starts: a null sink
// "rtty_null" that is the default sink, with its monitor as the default source.
#include "audio/portaudio_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telvik {
namespace {

using namespace std::chrono_literals;

class AudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "PULSE_SERVER is not set: run through run_device_tests.sh";
    }
};

// The tone's pitch from the crossings of zero inside the part louder than `level`; 0 without one.
double pitch(const std::vector<float> &x, double rate, float level) {
    auto loud = [&](float v) { return std::abs(v) > level; };
    const auto first = std::ranges::find_if(x, loud);
    const auto last = std::ranges::find_if(x.rbegin(), x.rend(), loud);
    if (first == x.end())
        return 0.0;
    // Keep clear of the edges, where the tone starts and stops.
    const auto margin = static_cast<std::ptrdiff_t>(rate / 20);
    const std::ptrdiff_t lo = (first - x.begin()) + margin;
    const std::ptrdiff_t hi = (x.rend() - last) - margin;
    std::optional<double> t_first;
    double t_last = 0.0;
    int crossings = 0;
    for (std::ptrdiff_t i = lo; i + 1 < hi; ++i) {
        const float a = x[static_cast<std::size_t>(i)], b = x[static_cast<std::size_t>(i + 1)];
        if ((a < 0.0f) != (b < 0.0f)) {
            const double t = static_cast<double>(i) + a / static_cast<double>(a - b);
            if (!t_first)
                t_first = t;
            t_last = t;
            ++crossings;
        }
    }
    if (crossings < 3)
        return 0.0;
    return (crossings - 1) / 2.0 / ((t_last - *t_first) / rate);
}

float peak(const std::vector<float> &x) {
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::abs(v));
    return p;
}

// Plays `seconds` of a tone on the left channel (another on the right) into the null sink.
void play_into_sink(double left_hz, double right_hz, double seconds) {
    std::FILE *pacat = ::popen("pacat --playback --raw --format=float32le --rate=48000 "
                               "--channels=2 --device=rtty_null",
                               "w");
    ASSERT_NE(pacat, nullptr);
    std::vector<float> frames;
    for (int i = 0; i < static_cast<int>(48000 * seconds); ++i) {
        const double t = i / 48000.0;
        frames.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * left_hz * t)));
        frames.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * right_hz * t)));
    }
    std::fwrite(frames.data(), sizeof(float), frames.size(), pacat);
    EXPECT_EQ(::pclose(pacat), 0); // returns once the tone has been played
}

TEST_F(AudioDevice, TheServersDevicesAreListed) {
    for (const auto &list : {input_devices(), output_devices()}) {
        EXPECT_NE(std::ranges::find(list, "pulse"), list.end());
        EXPECT_NE(std::ranges::find(list, "default"), list.end());
    }
}

// A sound server that starts after Telvik (here: one the library could not reach at first) is
// seen once the library starts again; with a stream open it may not, and nothing changes.
TEST_F(AudioDevice, DeviceListsFollowTheServerAfterARefresh) {
    const std::string server = std::getenv("PULSE_SERVER");
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pulse.sock", 1);
    ASSERT_TRUE(refresh_audio_devices());
    const auto without = input_devices();
    ::setenv("PULSE_SERVER", server.c_str(), 1);
    EXPECT_EQ(std::ranges::find(without, "pulse"), without.end());
    EXPECT_FALSE(open_audio_input("pulse"));

    ASSERT_TRUE(refresh_audio_devices());
    const auto with = input_devices();
    EXPECT_NE(std::ranges::find(with, "pulse"), with.end());
    auto in = open_audio_input("pulse");
    ASSERT_TRUE(in) << in.error();
    EXPECT_FALSE(refresh_audio_devices()); // a stream is open
    in->reset();
    EXPECT_TRUE(refresh_audio_devices());
}

TEST_F(AudioDevice, AnUnknownNameFailsInsteadOfFallingBackToTheDefault) {
    auto in = open_audio_input("Nessuna scheda (hw:9,0)");
    ASSERT_FALSE(in);
    EXPECT_EQ(in.error(), "dispositivo 'Nessuna scheda (hw:9,0)' non trovato");
    auto out = open_audio_output("");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "dispositivo '' non trovato");
}

TEST_F(AudioDevice, CaptureHearsAToneOnTheFirstChannelAt11025Hz) {
    for (const std::optional<std::string> &name :
         {std::optional<std::string>("pulse"), std::optional<std::string>("default"),
          std::optional<std::string>()}) {
        const std::string label = name.value_or("(predefinito)");
        auto in = open_audio_input(name);
        ASSERT_TRUE(in) << label << ": " << in.error();
        if (name) {
            EXPECT_EQ((*in)->device_name(), *name);
        }
        EXPECT_GT((*in)->rate(), 0u) << label;
        // The first buffers take a while to come.
        std::vector<float> got;
        for (auto until = std::chrono::steady_clock::now() + 10s;
             got.empty() && std::chrono::steady_clock::now() < until;)
            got = (*in)->take(), std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(got.empty()) << label << ": no samples";
        play_into_sink(1000.0, 2500.0, 1.0);
        std::this_thread::sleep_for(500ms);
        got = (*in)->take();
        EXPECT_GT(got.size(), 11025u) << label;
        EXPECT_GT(peak(got), 0.35f) << label;
        EXPECT_NEAR(pitch(got, 11025.0, 0.2f), 1000.0, 5.0) << label;
    }
}

// What the null sink plays, read from its monitor at 11025 Hz mono for `seconds`.
std::vector<float> record_monitor(double seconds) {
    const std::string cmd = "timeout " + std::to_string(seconds) +
                            " parec --raw --format=float32le --rate=11025 --channels=1 "
                            "--device=rtty_null.monitor";
    std::FILE *parec = ::popen(cmd.c_str(), "r");
    std::vector<float> got;
    if (!parec)
        return got;
    float buffer[1024];
    for (std::size_t n; (n = std::fread(buffer, sizeof(float), 1024, parec)) > 0;)
        got.insert(got.end(), buffer, buffer + n);
    ::pclose(parec);
    return got;
}

TEST_F(AudioDevice, PlaybackIsHeardOnTheMonitorAndEndsInSilence) {
    for (const std::optional<std::string> &name :
         {std::optional<std::string>("pulse"), std::optional<std::string>()}) {
        const std::string label = name.value_or("(predefinito)");
        std::vector<float> heard;
        std::thread recorder([&] { heard = record_monitor(6.0); });
        auto out = open_audio_output(name);
        ASSERT_TRUE(out) << label << ": " << out.error();
        std::vector<float> tone;
        for (int i = 0; i < 11025 * 3 / 2; ++i)
            tone.push_back(
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 700.0 * i / 11025.0)));
        (*out)->push(tone);
        EXPECT_EQ((*out)->queued(), tone.size());
        for (auto until = std::chrono::steady_clock::now() + 5s;
             (*out)->queued() > 0 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ((*out)->queued(), 0u) << label;
        recorder.join(); // the stream keeps running: what follows the tone is its silence
        out->reset();
        EXPECT_GT(peak(heard), 0.35f) << label;
        EXPECT_NEAR(pitch(heard, 11025.0, 0.2f), 700.0, 5.0) << label;
        const auto tail = std::vector<float>(
            heard.end() - std::min<std::size_t>(heard.size(), 2000), heard.end());
        EXPECT_LT(peak(tail), 0.01f) << label;
    }
}

} // namespace
} // namespace telvik
