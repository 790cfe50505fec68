/*
 * Drives a whole RttyApp, on a fake clock, sound card, serial port and radio link, through
 * transmissions set up to key the radio by a CAT command. A test starts one with run_macro or
 * send_text, plays the radio's part by calling ptt_done or changing the link's status, and lets
 * the app notice in frame(). The outcome is read from the link's ptt list (true then false for
 * keyed and released), the samples handed to playback, and the alert or status text. Tests that
 * loop over cases reuse one app and link, so each round first resets what the last one recorded.
 */
#include "app/app_fixture.h"
#include "app/cat_ptt.h"
#include "app/fake_rig_link.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace telvik::test {
namespace {

// Transmissions keyed by a command to the radio, on a link the test answers for the radio.
class CatTransmit : public testing::Test {
protected:
    // Declared before `app` so that it is destroyed after it: the callbacks made by make() hold a
    // pointer to this object.
    FakePlatform fake;
    FakeClock clock;
    // Shared with the FakeLink the app owns, so the test can answer for the radio and read the
    // commands it was given.
    std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();
    std::unique_ptr<RttyApp> app;

    void SetUp() override {
        // Must be set before make(), which copies the opener into the Platform; set later, the app
        // would have no rig control.
        fake.open_rig = [l = link] { return std::make_unique<FakeLink>(l); };
        app = std::make_unique<RttyApp>(fake.make(), std::nullopt, clock.now());
        app->settings.rig.kind = RigKind::Rigctld;
        app->settings.ptt_cat = true;
        app->connect_rig();
        link->reading(14083000.0);
        // One frame lets the app take in the radio's first reading before a test transmits.
        frame();
    }
    void frame(double dt = 1.0 / 60.0) {
        clock.advance(dt);
        // The device plays before the app steps, so the app sees a queue already drained by this
        // frame's share: 183 samples for 1/60 s, 183.75 truncated.
        fake.playback->play(static_cast<std::size_t>(11025 * dt));
        app->step(clock.now());
        app->end_frame();
    }
    // Steps until the transmission ends by itself, or gives up after `limit` frames; the default
    // 1200 is 20 s of fake time. False means it was still transmitting.
    bool run_to_end(int limit = 1200) {
        for (int i = 0; i < limit && app->transmitting(); ++i)
            frame();
        return !app->transmitting();
    }
    // Samples the app has pushed, whether played or still waiting. Those dropped by a clear() of
    // the queue no longer count.
    std::size_t sent() const { return fake.playback->played.size() + fake.playback->queue.size(); }
};

TEST_F(CatTransmit, TonesWaitForTheRadioAndPttIsReleasedAfterTheLast) {
    app->settings.ptt_port = "ttyUSB0"; // PTT by command: the port is not even opened
    app->settings.macros[0].text = "<TX>CQ DE <MYCALL>\n<RX>";
    app->run_macro(0);
    ASSERT_TRUE(app->transmitting());
    // The key command goes out within run_macro itself, before any frame has run.
    EXPECT_EQ(link->ptt, std::vector<bool>{true});
    // The radio has not answered yet, so these ten frames must leave playback empty.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(sent(), 0u) << "a tone before the radio transmits";
    link->ptt_done();
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
    // Plays whatever is still queued, so that the decoder gets the tail of the last character too.
    fake.playback->play(fake.playback->queue.size());
    EXPECT_EQ(decode(fake.playback->played), "CQ DE N0CALL\n"); // the whole text, after PTT
    EXPECT_TRUE(fake.opened_ports.empty());
}

TEST_F(CatTransmit, EscapeReleasesAtOnce) {
    app->transmit.set_text("RYRYRYRYRYRYRYRYRYRY");
    app->send_text();
    link->ptt_done();
    // Half a second of frames, enough for tones to be under way when the stop comes.
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_GT(sent(), 0u);
    app->stop_tx(); // what Escape does
    EXPECT_FALSE(app->transmitting());
    // No frame runs after stop_tx, so the release has to be sent by that call and not by a later
    // step.
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
}

// The radio fails in two ways, by refusing the command and by losing the link after accepting it.
// Release is expected even after a refusal, since the app cannot be sure that the radio stayed
// off.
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
        // Forgets the answer given in the previous round, which could otherwise pass for an answer
        // to the new key command.
        link->status.ptt_done = 0;
        // Brings the link back with a fresh reading after a round that left it Failed.
        link->reading(14083000.0);
        app->transmit.clear_alert();
        app->transmit.set_text("RYRYRYRYRYRYRYRYRYRY");
        app->send_text();
        ASSERT_TRUE(app->transmitting()) << c.name;
        // The fault comes one frame after keying, while the app is still waiting for the answer.
        frame();
        c.fault(*link);
        frame();
        frame();
        EXPECT_FALSE(app->transmitting()) << c.name;
        EXPECT_EQ(app->transmit.alert(), c.status) << c.name;
        EXPECT_EQ(link->ptt, (std::vector<bool>{true, false})) << c.name;
    }
}

// ptt_done is never called here, so only the app's own time limit can end the wait.
TEST_F(CatTransmit, ARadioThatNeverAnswersEndsTheTransmission) {
    app->transmit.set_text("RYRY");
    app->send_text();
    ASSERT_TRUE(app->transmitting());
    // Seven seconds of fake time: the limit must expire within them.
    for (int i = 0; i < 60 * 7 && app->transmitting(); ++i)
        frame();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->transmit.alert(),
              "Trasmissione interrotta: PTT via CAT non riuscito: la radio non risponde");
    EXPECT_EQ(sent(), 0u);
    // A release is sent although the keying was never confirmed, because the command may still
    // have reached the radio.
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
}

// A failed link and a missing one both refuse the transmission before it starts, each with its own
// text, and no key command is sent.
TEST_F(CatTransmit, NoRadioNoTransmission) {
    link->status.state = RigState::Failed;
    link->status.error = "IO error";
    // The app has to run a frame with the failed status before the attempt.
    frame();
    app->transmit.set_text("RYRY");
    app->send_text();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->status.text(), "PTT via CAT non attivo: CAT non disponibile: IO error");
    EXPECT_TRUE(link->ptt.empty());

    app->disconnect_rig();
    app->transmit.set_text("RYRY");
    app->send_text();
    EXPECT_FALSE(app->transmitting());
    EXPECT_EQ(app->status.text(),
              "PTT via CAT non attivo: collega la radio in Impostazioni → Radio (CAT)");
}

// FSK keyed on the port while the radio is keyed by command: no code goes out before the
// radio transmits, and the stored (hidden) PTT line takes no line from FSK, whichever it is.
TEST_F(CatTransmit, FskOnThePortWithPttByCommand) {
    app->settings.ptt_port = "ttyUSB0";
    app->settings.tx_port = TxPort::Com;
    // The widest choice, RTS and DTR together: were it still in force, it would clash with FSK on
    // either of those lines.
    app->settings.ptt_line = PttLine::Both;
    for (const FskLine line : {FskLine::TxD, FskLine::Rts, FskLine::Dtr}) {
        const auto name = static_cast<int>(line);
        link->ptt.clear();
        link->status.ptt_done = 0;
        app->settings.fsk_line = line;
        app->transmit.set_text("RY");
        app->send_text();
        ASSERT_TRUE(app->transmitting()) << name << ": " << app->status.text();
        ASSERT_NE(app->transmit.current()->port(), nullptr);
        // pending() counts the keying still queued on the port, so zero means no code has been
        // handed over yet.
        EXPECT_EQ(app->transmit.current()->port()->pending(), 0u);
        frame();
        EXPECT_EQ(app->transmit.current()->port()->pending(), 0u)
            << name << ": keyed before the radio";
        link->ptt_done();
        frame();
        EXPECT_GT(app->transmit.current()->port()->pending(), 0u) << name;
        app->stop_tx();
        EXPECT_EQ(link->ptt, (std::vector<bool>{true, false})) << name;
        // With FSK on TxD nothing else of the port moves: no line keys PTT.
        if (line == FskLine::TxD) {
            for (const PortOp op : {PortOp::SetRts, PortOp::SetDtr})
                for (const auto &c : calls_of(fake.port->calls(), op))
                    EXPECT_FALSE(c.level) << "a line keyed beside PTT by command";
        }
    }
}

// A link that stops answering while keyed: the transmission ends after the same wait the
// keying gets, and the radio is shown as perhaps still transmitting until it says otherwise.
TEST_F(CatTransmit, AHungLinkEndsTheTransmissionAndIsShownUntilTheRadioIsOff) {
    app->transmit.set_text("RYRYRYRYRYRYRYRYRYRY");
    app->send_text();
    link->ptt_done();
    // The app sees the confirmation here, so what follows tests a hang while keyed, not a slow
    // answer to the key command.
    frame();
    ASSERT_TRUE(app->transmitting());
    link->status.busy_since = clock.now().mono; // a reading that does not come back
    double hung = 0.0;
    while (app->transmitting() && hung < 10.0) {
        // Steps of 0.1 s keep the loop short; the 0.2 s allowed below is two such steps beyond
        // CAT_PTT_WAIT.
        frame(0.1);
        hung += 0.1;
    }
    EXPECT_FALSE(app->transmitting());
    EXPECT_LE(hung, std::chrono::duration<double>(CAT_PTT_WAIT).count() + 0.2);
    EXPECT_EQ(app->transmit.alert(),
              "Trasmissione interrotta: PTT via CAT non riuscito: la radio non risponde");
    EXPECT_EQ(link->ptt, (std::vector<bool>{true, false}));
    // The link is still busy, so the release just asked for is unconfirmed, and the warning must
    // show beside the ended transmission.
    frame();
    EXPECT_EQ(app->transmit.ptt_alert(), CAT_UNCONFIRMED);

    link->status.busy_since.reset(); // it answers again, and takes the release
    link->ptt_done();
    frame();
    EXPECT_FALSE(app->transmit.ptt_alert());
}

// The operator's own disconnect, or another radio chosen, ends a transmission keyed by command
// as the stop key does: no failure is reported.
TEST_F(CatTransmit, DisconnectingOrReconnectingEndsTheTransmissionCleanly) {
    struct Case {
        const char *name;
        std::function<void(RttyApp &)> act;
        std::string status;
        // Connections expected by the end of the case, counting the one kept from before it: 1
        // after a disconnect, 2 when the act connects again.
        std::size_t connects;
    };
    for (const Case &c : std::vector<Case>{
             {"disconnect", [](RttyApp &a) { a.disconnect_rig(); },
              "Trasmissione chiusa: radio scollegata", 1},
             {"another port",
              [](RttyApp &a) {
                  a.settings.rig.tcp_port = 4600;
                  a.connect_rig();
              },
              "Trasmissione chiusa: la radio viene ricollegata", 2},
         }) {
        // Keeps a single earlier connection, dropping the one made at the end of the previous
        // round, so the counts start from 1.
        link->connects.resize(1);
        link->ptt.clear();
        link->status.ptt_done = 0;
        link->reading(14083000.0);
        frame();
        app->transmit.clear_alert();
        app->transmit.set_text("RYRYRYRYRYRYRYRYRYRY");
        app->send_text();
        link->ptt_done();
        frame();
        ASSERT_TRUE(app->transmitting()) << c.name << ": " << app->status.text();
        c.act(*app);
        frame();
        EXPECT_FALSE(app->transmitting()) << c.name;
        EXPECT_FALSE(app->transmit.alert()) << c.name << ": " << app->transmit.alert().value_or("");
        EXPECT_EQ(app->status.text(), c.status) << c.name;
        // The radio being left must still get its release, although the link is closed or replaced
        // in the same action.
        EXPECT_EQ(link->ptt, (std::vector<bool>{true, false})) << c.name;
        EXPECT_EQ(link->connects.size(), c.connects) << c.name;
        // Restores the default port and connects again, so the next case starts with a working
        // link.
        app->settings.rig.tcp_port = RigOptions{}.tcp_port;
        app->connect_rig();
    }
}

// The local test never keys the transmitter, PTT by command or not.
TEST_F(CatTransmit, TheLoopbackTestKeysNothing) {
    app->transmit.set_loopback(true);
    app->transmit.set_text("RYRY");
    app->send_text();
    ASSERT_TRUE(app->transmitting());
    frame();
    app->stop_tx();
    // Empty, not {false}: a loopback run sends neither a key command nor a release when stopped.
    EXPECT_TRUE(link->ptt.empty());
}

} // namespace
} // namespace telvik::test
