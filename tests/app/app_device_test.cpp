// Runs against the private sound server of tests/support/with_sound_server.sh: a null sink as
// the default sink, its monitor as the default source.
#include "app_fixture.h"

#include "app/receive_pipeline.h"
#include "audio/portaudio_streams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace telvik::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Heard {
    std::vector<float> samples;
    std::size_t at_release = 0; // samples heard when the transmission ended
    double seconds = 0.0;       // from the macro to the end of the transmission
    bool ended = false;
    bool queue_bounded = true;
};

// Sends one macro from a new application, so that its first transmission opens a new playback
// stream, and records what the sink plays until 1 s after the end.
Heard transmit_on_a_fresh_stream(AudioInput &monitor) {
    Platform platform;
    platform.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    RttyApp app(std::move(platform), std::nullopt, FrameTime::now());
    app.settings.macros[0].text = "<TX>\nCQ CQ DE <MYCALL> <MYCALL> K\n<RX>";
    Heard heard;
    auto listen = [&] {
        const auto got = monitor.take();
        heard.samples.insert(heard.samples.end(), got.begin(), got.end());
    };
    monitor.take();
    const auto started = Clock::now();
    app.run_macro(0);
    if (!app.transmitting) {
        ADD_FAILURE() << app.audio_error.value_or(app.status);
        return heard;
    }
    while (app.transmitting && Clock::now() - started < 30s) {
        std::this_thread::sleep_for(16ms);
        app.step(FrameTime::now());
        app.end_frame();
        listen();
        // Topped up to about 0.35 s, never beyond.
        heard.queue_bounded = heard.queue_bounded && app.output->queued() <= TX_PLAYBACK_FILL;
    }
    heard.ended = !app.transmitting;
    heard.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    heard.at_release = heard.samples.size();
    for (const auto until = Clock::now() + 1s; Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        listen();
    }
    return heard;
}

// A new stream of this server first stalls, or races through a burst of samples while it
// recovers from underruns; the first transmission on it must come out whole all the same.
TEST(AppDevices, EveryFirstAfskTransmissionOnAFreshStreamDecodesFromTheMonitor) {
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

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "stream " << run);
        Heard heard = transmit_on_a_fresh_stream(**monitor);
        ASSERT_TRUE(heard.ended) << "the transmission did not end by itself";
        EXPECT_TRUE(heard.queue_bounded);
        // Two LTRS and 28 characters at 165 ms each, then the playback queue running out.
        EXPECT_GT(heard.seconds, 30 * 0.165);
        EXPECT_LT(heard.seconds, 30 * 0.165 + 1.5);

        // PTT (here: the end of the transmission) comes right after the last tone.
        std::size_t last_loud = 0;
        for (std::size_t i = 0; i < heard.samples.size(); ++i)
            if (std::abs(heard.samples[i]) > 0.1f)
                last_loud = i;
        EXPECT_LT(static_cast<double>(last_loud) - static_cast<double>(heard.at_release),
                  0.25 * 11025);

        // A receiver that has never heard anything may take a carrier's onset for a character.
        heard.samples.insert(heard.samples.begin(), 11025, 0.0f);
        ReceivePipeline rx(DemodSettings{});
        std::string text;
        rx.feed(heard.samples, text);
        EXPECT_EQ(text, "\nCQ CQ DE N0CALL N0CALL K\n");
    }
}

} // namespace
} // namespace telvik::test
