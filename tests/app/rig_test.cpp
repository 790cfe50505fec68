#include "app/app_fixture.h"
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"
#include "support/rigctld.h"

#include <gtest/gtest.h>

namespace telvik {
namespace {

using test::FakeClock;
using test::FakePlatform;
using test::run_frames;
using test::TempAppData;

// A link whose snapshots the test writes and whose requests it reads back.
struct FakeLinkState {
    RigStatus status;
    std::vector<RigOptions> connects;
    int disconnects = 0;
    std::vector<double> tunes;
};

class FakeLink final : public RigLink {
public:
    explicit FakeLink(std::shared_ptr<FakeLinkState> s) : s_(std::move(s)) {}
    void connect(const RigOptions &o) override {
        s_->connects.push_back(o);
        s_->status = RigStatus{};
        s_->status.state = RigState::Connecting;
    }
    void disconnect() override {
        ++s_->disconnects;
        s_->status = RigStatus{};
    }
    RigStatus status() const override { return s_->status; }
    std::uint64_t tune(double hz) override {
        s_->tunes.push_back(hz);
        return s_->tunes.size();
    }
    std::uint64_t set_ptt(bool) override { return 0; }

private:
    std::shared_ptr<FakeLinkState> s_;
};

void write_settings(const TempAppData &data, const std::string &text) {
    std::filesystem::create_directories(data.data());
    std::ofstream(data.data() / "settings.json") << text;
}

class AppRig : public testing::Test {
protected:
    TempAppData data;
    FakePlatform fake;
    FakeClock clock;
    std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();

    std::unique_ptr<RttyApp> start(const std::string &settings_text) {
        write_settings(data, settings_text);
        fake.open_rig = [l = link] { return std::make_unique<FakeLink>(l); };
        return std::make_unique<RttyApp>(fake.make(), std::nullopt, clock.now());
    }
    void reading(double hz, std::uint64_t tuned = 0) {
        link->status.state = RigState::Connected;
        link->status.freq_hz = hz;
        link->status.mode = "USB";
        link->status.tuned = tuned;
        ++link->status.readings;
    }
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
    EXPECT_EQ(rig_status_text(app->rig_status), "14083.0 kHz USB");

    // While the operator types into "kHz", readings leave the field alone.
    app->dial_editing = true;
    reading(14090000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 14083.0);
    app->dial_editing = false;
    reading(14090000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 14090.0);
}

TEST_F(AppRig, TypingAFrequencyTunesTheRadioAndOlderReadingsDoNotUndoIt) {
    auto app = start(R"({"rig":"Rigctld"})");
    reading(14083000.0);
    run_frames(*app, clock, 1);

    app->tune_rig(7040.5);
    EXPECT_EQ(link->tunes, std::vector<double>{7040500.0});
    EXPECT_EQ(app->settings.dial_khz, 7040.5);
    reading(14083000.0, 0); // taken before the radio was tuned
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 7040.5);
    reading(7040500.0, 1);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->settings.dial_khz, 7040.5);

    // A radio that refuses says so; the dial shows where the radio really is.
    app->tune_rig(1.0);
    link->status.tune_error = "Invalid parameter";
    reading(7040500.0, 2);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status, "Sintonia della radio non riuscita: Invalid parameter");
    EXPECT_EQ(app->settings.dial_khz, 7040.5);

    // Not connected: the value is only kept.
    link->status.state = RigState::Failed;
    run_frames(*app, clock, 1);
    app->tune_rig(3580.0);
    EXPECT_EQ(link->tunes.size(), 2u);
    EXPECT_EQ(app->settings.dial_khz, 3580.0);
}

TEST_F(AppRig, LosingAndFindingTheRadioIsShown) {
    auto app = start(R"({"rig":"Rigctld"})");
    reading(14083000.0);
    run_frames(*app, clock, 1);
    link->status.state = RigState::Failed;
    link->status.error = "network_open: failed to connect to 127.0.0.1:4532";
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status,
              "CAT non disponibile: network_open: failed to connect to 127.0.0.1:4532");
    EXPECT_EQ(rig_status_text(app->rig_status), "CAT non disponibile: " + link->status.error);
    reading(14083000.0);
    run_frames(*app, clock, 1);
    EXPECT_EQ(app->status, "CAT di nuovo collegato");

    app->settings.rig.kind = RigKind::None;
    app->connect_rig();
    EXPECT_EQ(link->disconnects, 1);
    EXPECT_EQ(app->rig_status.state, RigState::Off);
}

TEST_F(AppRig, AnUnknownModelLoadsAsNoRigAndKeepsTheRest) {
    auto app =
        start(R"({"rig":"Hamlib","rig_model":999999,"rig_serial":"ttyUSB0","my_call":"Q9X"})");
    EXPECT_EQ(app->settings.rig.kind, RigKind::None);
    EXPECT_EQ(app->settings.rig.serial, "ttyUSB0");
    EXPECT_EQ(app->settings.my_call, "Q9X");
    EXPECT_TRUE(link->connects.empty());
    EXPECT_EQ(app->rig, nullptr);
}

TEST_F(AppRig, NoRigByDefault) {
    auto app = start("{}");
    run_frames(*app, clock, 3);
    EXPECT_EQ(app->rig, nullptr);
    EXPECT_EQ(rig_status_text(app->rig_status), "");
}

// The whole road with real parts: rigctld's dummy radio, Hamlib's network client on the
// link's own thread, and frames of the application.
class AppRigctld : public testing::Test {
protected:
    void SetUp() override {
        if (!test::have_program("rigctld") || !test::have_program("rigctl"))
            GTEST_SKIP() << "rigctld not installed";
        ASSERT_TRUE(server.start());
        write_settings(data,
                       R"({"rig":"Rigctld","rig_tcp_port":)" + std::to_string(server.port()) + "}");
        fake.open_rig = [] {
            return std::make_unique<RigWorker>(
                make_hamlib_rig,
                RigTiming{std::chrono::milliseconds(200), std::chrono::milliseconds(500)});
        };
    }
    // Runs frames (on invented time; the link runs on real time) until `done` holds.
    bool frames_until(RttyApp &app, const std::function<bool()> &done) {
        return test::eventually([&] {
            run_frames(app, clock, 1);
            return done();
        });
    }
    test::Rigctld server;
    TempAppData data;
    FakePlatform fake;
    FakeClock clock;
};

TEST_F(AppRigctld, TheDialFollowsRigctldAndTuningReachesIt) {
    ASSERT_TRUE(server.rigctl({"F", "14083000", "M", "USB", "2400"}));
    RttyApp app(fake.make(), std::nullopt, clock.now());
    ASSERT_TRUE(frames_until(app, [&] { return app.settings.dial_khz == 14083.0; }))
        << rig_status_text(app.rig_status);
    EXPECT_EQ(rig_status_text(app.rig_status), "14083.0 kHz USB");

    app.tune_rig(7040.0);
    ASSERT_TRUE(test::eventually([&] { return server.rigctl_number("f") == 7040000.0; }));
    // Turning the dial on the radio shows up in the application.
    ASSERT_TRUE(server.rigctl({"F", "7043500"}));
    ASSERT_TRUE(frames_until(app, [&] { return app.settings.dial_khz == 7043.5; }));
}

} // namespace
} // namespace telvik
