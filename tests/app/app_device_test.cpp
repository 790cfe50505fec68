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

TEST(AppDevices, AfskPlayedThroughTheSoundCardDecodesFromItsMonitor) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "PULSE_SERVER is not set: run through tests/support/with_sound_server.sh";
    TempAppData appdata;

    // What the sink plays, heard through a capture stream of the test's own.
    auto monitor = open_audio_input(std::nullopt);
    ASSERT_TRUE(monitor) << monitor.error();
    std::vector<float> heard;
    for (auto until = Clock::now() + 10s; heard.empty() && Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        heard = (*monitor)->take(); // the first buffers take a while to come
    }
    ASSERT_FALSE(heard.empty()) << "the monitor delivers nothing";
    auto listen = [&] {
        const auto got = (*monitor)->take();
        heard.insert(heard.end(), got.begin(), got.end());
    };

    Platform platform;
    platform.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    RttyApp app(std::move(platform), std::nullopt, FrameTime::now());
    auto frame = [&] {
        std::this_thread::sleep_for(16ms);
        app.step(FrameTime::now());
        app.end_frame();
    };
    auto frames_for = [&](std::chrono::duration<double> d) {
        for (const auto until = Clock::now() + d; Clock::now() < until;)
            frame();
    };

    // The first transmission opens the playback stream, which stays open for the next one. A
    // freshly opened stream of this server first stalls or swallows a burst of samples, so it
    // is given time to settle, idling on diddle.
    app.start_tx();
    ASSERT_TRUE(app.transmitting) << app.audio_error.value_or(app.status);
    frames_for(3s);
    app.stop_tx();
    frames_for(0.5s);

    app.settings.macros[0].text = "<TX>\nCQ CQ DE <MYCALL> <MYCALL> K\n<RX>";
    (*monitor)->take();
    heard.clear();
    const auto started = Clock::now();
    app.run_macro(0);
    ASSERT_TRUE(app.transmitting) << app.audio_error.value_or(app.status);
    while (app.transmitting && Clock::now() - started < 30s) {
        frame();
        listen();
        // Topped up to about 0.35 s, never beyond.
        ASSERT_LE(app.output->queued(), TX_PLAYBACK_FILL);
    }
    ASSERT_FALSE(app.transmitting) << "the transmission did not end by itself";
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Two LTRS and 28 characters at 165 ms each, then the playback queue running out.
    EXPECT_GT(seconds, 30 * 0.165);
    EXPECT_LT(seconds, 30 * 0.165 + 1.5);

    // PTT (here: the end of the transmission) comes right after the last tone.
    const std::size_t at_release = heard.size();
    for (const auto until = Clock::now() + 1s; Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        listen();
    }
    std::size_t last_loud = 0;
    for (std::size_t i = 0; i < heard.size(); ++i)
        if (std::abs(heard[i]) > 0.1f)
            last_loud = i;
    EXPECT_LT(static_cast<double>(last_loud) - static_cast<double>(at_release), 0.25 * 11025);

    // A receiver that has never heard anything may take a carrier's onset for a character.
    heard.insert(heard.begin(), 11025, 0.0f);
    ReceivePipeline rx(DemodSettings{});
    std::string text;
    rx.feed(heard, text);
    EXPECT_EQ(text, "\nCQ CQ DE N0CALL N0CALL K\n");
}

} // namespace
} // namespace telvik::test
