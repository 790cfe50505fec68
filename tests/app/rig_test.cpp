/*
 * Exercises the application's rig control at two levels: against a fake link whose state the test
 * writes directly, and against a real rigctld process reached through Hamlib on the link's own
 * thread. In both, settings.json is written before the application is built, because the
 * connection is started from it. With the fake link, a test posts a reading or a state, runs a
 * frame and then looks at the dial, the status text or the log; nothing moves between frames. With
 * rigctld, answers take real time, so the tests poll until a condition holds and let the fake
 * clock follow the steady one.
 */
#include "app/app_fixture.h"
#include "app/fake_rig_link.h"
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"
#include "settings/qso_log.h"
#include "support/rigctld.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace telvik {
namespace {

using test::FakeClock;
using test::FakeLink;
using test::FakeLinkState;
using test::FakePlatform;
using test::run_frames;
using test::TempAppData;

// Creates the folder first, since an ofstream does not. The stream is a temporary, so it is
// flushed and closed at the end of its statement, before an application can read the file. A
// second call replaces the earlier contents, which the PTT tests use to override what SetUp wrote.
void write_settings(const TempAppData &data, const std::string &text) {
    std::filesystem::create_directories(data.data());
    std::ofstream(data.data() / "settings.json") << text;
}

class AppRig : public testing::Test {
protected:
    FakePlatform fake;
    TempAppData &data = fake.appdata;
    FakeClock clock;
    // Shared with the FakeLink that the application owns, so a test can still post readings and
    // count calls after handing the link over.
    std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();

    // The order matters: settings and link factory must be in place before the constructor runs,
    // because a configured rig is connected there and not in a later frame.
    std::unique_ptr<RttyApp> start(const std::string &settings_text) {
        write_settings(data, settings_text);
        fake.open_rig = [l = link] { return std::make_unique<FakeLink>(l); };
        return std::make_unique<RttyApp>(fake.make(), std::nullopt, clock.now());
    }
    // `hz` is in hertz, while the dial is in kHz. `tuned` says how many tune commands the radio
    // had been given when the reading was taken: 0 is older than the first tune, 2 reflects the
    // second.
    void reading(double hz, std::uint64_t tuned = 0) { link->reading(hz, tuned); }
};

TEST_F(AppRig, AConfiguredRigIsConnectedAtStartAndTheDialFollowsIt) {
    auto app = start(R"({"rig":"Rigctld","rig_tcp_port":4999,"dial_khz":7000.0})");
    ASSERT_EQ(link->connects.size(), 1u);
    EXPECT_EQ(link->connects[0].kind, RigKind::Rigctld);
    EXPECT_EQ(link->connects[0].tcp_port, 4999);
    run_frames(*app, clock, 2);
    EXPECT_EQ(app->settings.dial_khz, 7000.0); // nothing read yet

    reading(14083000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 14083.0);
    EXPECT_EQ(rig_status_text(app->rig.status()), "14083.0 kHz USB");

    // While the operator types into "kHz", readings leave the field alone.
    app->rig.set_dial_editing(true);
    reading(14090000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 14083.0);
    app->rig.set_dial_editing(false);
    reading(14090000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 14090.0);
}

TEST_F(AppRig, TypingAFrequencyTunesTheRadioAndOlderReadingsDoNotUndoIt) {
    auto app = start(R"({"rig":"Rigctld"})");
    reading(14083000.0);
    run_frames(*app, clock, 1);

    app->tune_rig(7040.5);
    // Typed kHz go out as Hz: 7040.5 becomes 7040500. The dial takes the typed value at once,
    // without waiting for a frame or a reading.
    EXPECT_EQ(link->tunes, std::vector<double>{7040500.0});
    EXPECT_EQ(app->settings.dial_khz, 7040.5);
    reading(14083000.0, 0); // taken before the radio was tuned
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 7040.5);
    // Tagged 1, so it was taken after the one tune made so far and counts as current.
    reading(7040500.0, 1);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 7040.5);

    // A radio that refuses says so; the dial shows where the radio really is.
    app->tune_rig(1.0);
    link->status.tune_error = "Invalid parameter";
    // A refused tune still counts, hence the tag 2. Being current, this reading replaces the typed
    // 1.0 with the radio's real 7040.5.
    reading(7040500.0, 2);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status.text(), "Sintonia della radio non riuscita: Invalid parameter");
    EXPECT_EQ(app->settings.dial_khz, 7040.5);

    // Not connected: the value is only kept.
    link->status.state = RigState::Failed;
    run_frames(*app, clock, 1);
    app->tune_rig(3580.0);
    // Still the two tunes from before, 7040.5 and 1.0: with the link failed, 3580.0 is not sent.
    EXPECT_EQ(link->tunes.size(), 2u);
    EXPECT_EQ(app->settings.dial_khz, 3580.0);
}

// What the radio reports is logged as read, wherever it is tuned; the band is the ADIF one,
// or none.
TEST_F(AppRig, TheLogTakesTheRadiosFrequencyAsRead) {
    auto app = start(R"({"rig":"Rigctld"})");
    // The number in each ADIF tag is the length of its value, and frequencies are in MHz with four
    // decimals: 474200 Hz is logged as 0.4742, six characters. An empty `band` means that the
    // record must have no BAND field, as for 1 MHz, which lies outside the bands.
    struct Case {
        double hz;
        std::string_view freq, band;
    };
    for (const Case &c : std::initializer_list<Case>{
             {432100000.0, "<FREQ:8>432.1000", "<BAND:4>70cm"},
             {474200.0, "<FREQ:6>0.4742", "<BAND:4>630m"},
             {1000000.0, "<FREQ:6>1.0000", ""},
             {14083000.0, "<FREQ:7>14.0830", "<BAND:3>20m"},
         }) {
        reading(c.hz);
        run_frames(*app, clock, 1);
        EXPECT_EQ(app->settings.dial_khz, c.hz / 1000.0);
        app->logbook.edit_row().call = "Q9TEST";
        app->save_qso();
        // Fatal on purpose: calling back() on an empty log would be undefined behaviour.
        ASSERT_FALSE(app->logbook.entries().empty());
        EXPECT_EQ(app->logbook.entries().back().freq_khz, c.hz / 1000.0);
        const std::string record = adif_record(app->logbook.entries().back());
        EXPECT_NE(record.find(c.freq), std::string::npos) << record;
        if (c.band.empty())
            EXPECT_EQ(record.find("<BAND:"), std::string::npos) << record;
        else
            EXPECT_NE(record.find(c.band), std::string::npos) << record;
    }
}

TEST_F(AppRig, LosingAndFindingTheRadioIsShown) {
    auto app = start(R"({"rig":"Rigctld"})");
    reading(14083000.0);
    run_frames(*app, clock, 1);
    link->status.state = RigState::Failed;
    link->status.error = "network_open: failed to connect to 127.0.0.1:4532";
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status.text(),
              "CAT non disponibile: network_open: failed to connect to 127.0.0.1:4532");
    EXPECT_EQ(rig_status_text(app->rig.status()), "CAT non disponibile: " + link->status.error);
    // No state is set by hand here; a fresh reading is enough for the radio to be announced as
    // back.
    reading(14083000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status.text(), "CAT di nuovo collegato");

    // Reconnecting with no rig chosen must drop the existing link, exactly once, and end in Off
    // rather than Failed.
    app->settings.rig.kind = RigKind::None;
    app->connect_rig();
    EXPECT_EQ(link->disconnects, 1);
    EXPECT_EQ(app->rig.status().state, RigState::Off);
}

TEST_F(AppRig, AnUnknownModelLoadsAsNoRigAndKeepsTheRest) {
    auto app =
        start(R"({"rig":"Hamlib","rig_model":999999,"rig_serial":"ttyUSB0","my_call":"Q9X"})");
    // Only the kind falls back to None. The serial port and the call sign survive, so one bad
    // field does not cost the user the other settings.
    EXPECT_EQ(app->settings.rig.kind, RigKind::None);
    EXPECT_EQ(app->settings.rig.serial, "ttyUSB0");
    EXPECT_EQ(app->settings.my_call, "Q9X");
    EXPECT_TRUE(link->connects.empty());
    EXPECT_EQ(app->rig.link(), nullptr);
}

TEST_F(AppRig, NoRigByDefault) {
    auto app = start("{}");
    run_frames(*app, clock, 3);
    EXPECT_EQ(app->rig.link(), nullptr);
    // The status must be readable without a link, and is then empty text rather than an error.
    EXPECT_EQ(rig_status_text(app->rig.status()), "");
}

// The whole road with real parts: rigctld's dummy radio, Hamlib's network client on the
// link's own thread, and frames of the application.
class AppRigctld : public testing::Test {
protected:
    void SetUp() override {
        // Both programs are needed: rigctld is the server the application talks to, rigctl the
        // separate client through which the tests set and check the radio.
        if (!test::have_program("rigctld") || !test::have_program("rigctl"))
            GTEST_SKIP() << "rigctld not installed";
        // Must come before the settings are written, because they contain the server's port.
        ASSERT_TRUE(server.start());
        write_settings(data,
                       R"({"rig":"Rigctld","rig_tcp_port":)" + std::to_string(server.port()) + "}");
        fake.open_rig = [] {
            return std::make_unique<RigWorker>(
                make_hamlib_rig,
                RigTiming{std::chrono::milliseconds(200), std::chrono::milliseconds(500)});
        };
    }
    // Runs frames until `done` holds, the application's clock following the real one: the
    // link and the radio work in real time.
    bool frames_until(RttyApp &app, const std::function<bool()> &done) {
        // Kept outside the polling lambda so that each poll advances the application's clock by
        // the time since the previous one: 10 ms between polls gives a frame of 0.010 s.
        auto last = std::chrono::steady_clock::now();
        return test::eventually([&] {
            const auto now = std::chrono::steady_clock::now();
            run_frames(app, clock, 1, std::chrono::duration<double>(now - last).count());
            last = now;
            return done();
        });
    }
    // Declared first, so destroyed last. The application is a local of each test and is gone
    // before any of these members.
    test::Rigctld server;
    FakePlatform fake;
    TempAppData &data = fake.appdata;
    FakeClock clock;
};

TEST_F(AppRigctld, TheDialFollowsRigctldAndTuningReachesIt) {
    ASSERT_TRUE(server.rigctl({"F", "14083000", "M", "USB", "2400"}));
    RttyApp app(fake.make(), std::nullopt, clock.now());
    ASSERT_TRUE(frames_until(app, [&] { return app.settings.dial_khz == 14083.0; }))
        << rig_status_text(app.rig.status());
    EXPECT_EQ(rig_status_text(app.rig.status()), "14083.0 kHz USB");

    app.tune_rig(7040.0);
    // Polled without running frames: once tune_rig has returned, the link's thread delivers the
    // command by itself. The reverse direction below needs frames, since a step copies the reading
    // into the dial.
    ASSERT_TRUE(test::eventually([&] { return server.rigctl_number("f") == 7040000.0; }));
    // Turning the dial on the radio shows up in the application.
    ASSERT_TRUE(server.rigctl({"F", "7043500"}));
    ASSERT_TRUE(frames_until(app, [&] { return app.settings.dial_khz == 7043.5; }));
}

// PTT by command through rigctld around a real transmission (played into the fake sound card),
// then the server killed in the middle of one and started again.
TEST_F(AppRigctld, PttByCatKeysAroundTheTonesAndSurvivesTheServerGoingAway) {
    write_settings(data, R"({"rig":"Rigctld","ptt_cat":true,"rig_tcp_port":)" +
                             std::to_string(server.port()) + "}");
    RttyApp app(fake.make(), std::nullopt, clock.now());
    // Frames on the real clock here: the radio's answers take real time.
    auto last = std::chrono::steady_clock::now();
    const auto frame = [&] {
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        clock.advance(dt);
        // Plays the samples due in the elapsed time at 11025 a second, rounded down: 5 ms gives
        // 55. Without this the queue would never drain and a transmission could not finish.
        fake.playback->play(static_cast<std::size_t>(11025 * dt));
        app.step(clock.now());
        app.end_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const auto until = [&](const std::function<bool()> &done) {
        return test::eventually([&] {
            frame();
            return done();
        });
    };
    ASSERT_TRUE(until([&] { return app.rig_connected(); })) << rig_status_text(app.rig.status());

    // The closing <RX> makes this transmission end by itself, so both keying and release can be
    // watched on the server.
    app.settings.macros[0].text = "<TX>RYRY CQ<RX>";
    app.run_macro(0);
    ASSERT_TRUE(app.transmitting());
    ASSERT_TRUE(until([&] { return server.rigctl_number("t") == 1.0; }));
    EXPECT_TRUE(app.transmitting());
    ASSERT_TRUE(until([&] { return !app.transmitting(); }));
    // The release is posted as the transmission ends; the link's thread carries it out.
    EXPECT_TRUE(until([&] { return server.rigctl_number("t") == 0.0; }));
    EXPECT_FALSE(fake.playback->played.empty());

    // Sent without <RX>, the text leaves the transmitter on until something stops it; here that is
    // the loss of the server.
    app.transmit.set_text("RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY");
    app.send_text();
    ASSERT_TRUE(until([&] { return server.rigctl_number("t") == 1.0; }));
    server.stop();
    ASSERT_TRUE(until([&] { return !app.transmitting(); }));
    ASSERT_TRUE(app.transmit.alert());
    EXPECT_TRUE(
        app.transmit.alert()->starts_with("Trasmissione interrotta: PTT via CAT non riuscito: "))
        << *app.transmit.alert();
    EXPECT_TRUE(rig_status_text(app.rig.status()).starts_with("CAT non disponibile: "))
        << rig_status_text(app.rig.status());
    for (int i = 0; i < 10; ++i) // the window goes on
        frame();

    ASSERT_TRUE(server.start());
    // The application is not told to reconnect and still has the port from its settings; the link
    // must find the restarted server by itself.
    ASSERT_TRUE(until([&] { return app.rig_connected(); })) << rig_status_text(app.rig.status());
    // The link that comes back must not key the radio again for the transmission that was
    // interrupted.
    EXPECT_EQ(server.rigctl_number("t"), 0.0);
}

TEST_F(AppRigctld, ClosingTheWindowWhileKeyedByCatReleasesPtt) {
    write_settings(data, R"({"rig":"Rigctld","ptt_cat":true,"rig_tcp_port":)" +
                             std::to_string(server.port()) + "}");
    // Held by pointer so the test can destroy the application while PTT is on and then question
    // the server.
    auto app = std::make_unique<RttyApp>(fake.make(), std::nullopt, clock.now());
    ASSERT_TRUE(frames_until(*app, [&] { return app->rig_connected(); }));
    app->transmit.set_text("RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY");
    app->send_text();
    ASSERT_TRUE(frames_until(*app, [&] { return server.rigctl_number("t") == 1.0; }));
    app.reset();
    // Asked once, without polling: the release must have reached the radio by the time the
    // destructor returns.
    EXPECT_EQ(server.rigctl_number("t"), 0.0);
}

} // namespace
} // namespace telvik
