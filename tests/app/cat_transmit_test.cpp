#include "app/app_fixture.h"
#include "app/fake_rig_link.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace telvik::test {
namespace {

// Transmissions keyed by a command to the radio, on a link the test answers for the radio.
class CatTransmit : public testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();
    std::unique_ptr<RttyApp> app;

    void SetUp() override {
        fake.open_rig = [l = link] { return std::make_unique<FakeLink>(l); };
        app = std::make_unique<RttyApp>(fake.make(), std::nullopt, clock.now());
        app->settings.rig.kind = RigKind::Rigctld;
        app->settings.ptt_cat = true;
        app->connect_rig();
        link->reading(14083000.0);
        frame();
    }
    void frame(double dt = 1.0 / 60.0) {
        clock.advance(dt);
        fake.playback->play(static_cast<std::size_t>(11025 * dt));
        app->step(clock.now());
        app->end_frame();
    }
    bool run_to_end(int limit = 1200) {
        for (int i = 0; i < limit && app->transmitting(); ++i)
            frame();
        return !app->transmitting();
    }
    std::size_t sent() const { return fake.playback->played.size() + fake.playback->queue.size(); }
};

TEST_F(CatTransmit, TonesWaitForTheRadioAndPttIsReleasedAfterTheLast) {
    app->settings.ptt_port = "ttyUSB0"; // PTT by command: the port is not even opened
    app->settings.macros[0].text = "<TX>CQ DE <MYCALL>\n<RX>";
    app->run_macro(0);
    ASSERT_TRUE(app->transmitting());
    EXPECT_EQ(link->ptt, std::vector<bool>{true});
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(sent(), 0u) << "a tone before the radio transmits";
    link->ptt_done();
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
    fake.playback->play(fake.playback->queue.size());
    EXPECT_EQ(decode(fake.playback->played), "CQ DE N0CALL\n"); // the whole text, after PTT
    EXPECT_TRUE(fake.opened_ports.empty());
}

TEST_F(CatTransmit, EscapeReleasesAtOnce) {
    app->tx_text = "RYRYRYRYRYRYRYRYRYRY";
    app->send_text();
    link->ptt_done();
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_GT(sent(), 0u);
    app->stop_tx(); // what Escape does
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
}

TEST_F(CatTransmit, FailuresEndTheTransmissionWithAClearMessageAndAskForRelease) {
    struct Case {
        const char *name;
        std::function<void(FakeLinkState &)> fault;
        std::string status;
    };
    for (const Case &c : std::vector<Case>{
             {"refused", [](FakeLinkState &l) { l.ptt_done("Feature not available"); },
              "Trasmissione interrotta: PTT via CAT non riuscito: Feature not available"},
             {"link lost while keyed",
              [](FakeLinkState &l) {
                  l.ptt_done();
                  l.status.state = RigState::Failed;
                  l.status.error = "IO error";
              },
              "Trasmissione interrotta: PTT via CAT non riuscito: IO error"},
         }) {
        link->ptt.clear();
        link->status.ptt_done = 0;
        link->reading(14083000.0);
        app->tx_alert.reset();
        app->tx_text = "RYRYRYRYRYRYRYRYRYRY";
        app->send_text();
        ASSERT_TRUE(app->transmitting()) << c.name;
        frame();
        c.fault(*link);
        frame();
        frame();
        EXPECT_FALSE(app->transmitting()) << c.name;
        EXPECT_EQ(app->tx_alert, c.status) << c.name;
        EXPECT_EQ(link->ptt, (std::vector<bool>{true, false})) << c.name;
    }
}

TEST_F(CatTransmit, ARadioThatNeverAnswersEndsTheTransmission) {
    app->tx_text = "RYRY";
    app->send_text();
    ASSERT_TRUE(app->transmitting());
    for (int i = 0; i < 60 * 7 && app->transmitting(); ++i)
        frame();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->tx_alert,
              "Trasmissione interrotta: PTT via CAT non riuscito: la radio non risponde");
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
}

TEST_F(CatTransmit, NoRadioNoTransmission) {
    link->status.state = RigState::Failed;
    link->status.error = "IO error";
    frame();
    app->tx_text = "RYRY";
    app->send_text();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->status, "PTT via CAT non attivo: CAT non disponibile: IO error");
    EXPECT_TRUE(link->ptt.empty());

    app->disconnect_rig();
    app->tx_text = "RYRY";
    app->send_text();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->status,
              "PTT via CAT non attivo: collega la radio in Impostazioni → Radio (CAT)");
}

// FSK keyed on the port while the radio is keyed by command: the port's lines never key
// PTT, and no code goes out before the radio transmits.
TEST_F(CatTransmit, FskOnThePortWithPttByCommand) {
    app->settings.ptt_port = "ttyUSB0";
    app->settings.tx_port = TxPort::Com;
    app->tx_text = "RY";
    app->send_text();
    ASSERT_TRUE(app->transmitting());
    ASSERT_NE(app->tx->port(), nullptr);
    EXPECT_EQ(app->tx->port()->pending(), 0u);
    frame();
    EXPECT_EQ(app->tx->port()->pending(), 0u) << "keyed before the radio transmits";
    link->ptt_done();
    frame();
    EXPECT_GT(app->tx->port()->pending(), 0u);
    app->stop_tx();
    for (const auto &c : calls_of(fake.port->calls(), PortOp::SetRts))
        EXPECT_FALSE(c.level) << "RTS keyed";
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
}

// The local test never keys the transmitter, PTT by command or not.
TEST_F(CatTransmit, TheLoopbackTestKeysNothing) {
    app->loopback = true;
    app->tx_text = "RYRY";
    app->send_text();
    ASSERT_TRUE(app->transmitting());
    frame();
    app->stop_tx();
    EXPECT_TRUE(link->ptt.empty());
}

} // namespace
} // namespace telvik::test
