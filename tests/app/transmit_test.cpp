#include "app_fixture.h"

#include "settings/macro.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace telvik::test {
namespace {

constexpr const char *PORT = "ttyUSB0";

class Transmit : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    RttyApp app{fake.make(), std::nullopt, clock.now()};

    // One frame `dt` after the last: both clocks move, and the fake device plays what a real
    // one would have played meanwhile.
    void frame(double dt = 1.0 / 60.0) {
        clock.advance(dt);
        fake.keyer_clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(dt)));
        fake.keyer_clock->settle(); // lets a keying thread catch up with its clock
        fake.playback->play(static_cast<std::size_t>(11025 * dt));
        app.step(clock.now());
        app.end_frame();
    }
    // Frames until the transmission has ended by itself; false if it did not within `limit`.
    bool run_to_end(int limit = 1200) {
        for (int i = 0; i < limit && app.transmitting(); ++i)
            frame();
        return !app.transmitting();
    }

    void macro(std::string text) { app.settings.macros[0].text = std::move(text); }

    std::vector<PortCall> calls() const { return fake.port->calls(); }
    // PTT on RTS, not inverted: the RTS levels set, in order.
    std::vector<bool> rts_history() const {
        std::vector<bool> out;
        for (const auto &c : calls_of(calls(), PortOp::SetRts))
            out.push_back(c.level);
        return out;
    }
    void expect_ptt_released() const {
        const auto rts = rts_history();
        if (!rts.empty()) {
            EXPECT_FALSE(rts.back()) << "PTT left on";
        }
        EXPECT_FALSE(app.transmit.current());
        EXPECT_FALSE(app.transmit.unreleased());
        EXPECT_TRUE(fake.port->wait_closed(2000ms)) << "the port stayed open";
        EXPECT_FALSE(fake.port->levels().rts);
    }

    std::string tx_echo() const {
        std::string out;
        for (const Line &line : app.received.lines())
            out += line_text(line, Kind::Tx);
        return out;
    }
    std::string rx_text() const {
        std::string out;
        for (const Line &line : app.received.lines())
            out += line_text(line, Kind::Rx);
        return out;
    }
};

std::string without_line_feeds(std::string s) {
    std::erase(s, '\n');
    return s;
}

// The codes keyed by software FSK on TxD (not inverted: break is Space), from the line calls.
std::vector<std::uint8_t> soft_keyed_codes(const std::vector<PortCall> &port_calls) {
    const auto breaks = calls_of(port_calls, PortOp::SetBreak);
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i + 6 < breaks.size(); ++i) {
        if (!breaks[i].level)
            continue; // resting at Mark; a character begins with its Space start bit
        std::uint8_t code = 0;
        for (int bit = 0; bit < 5; ++bit)
            code |= static_cast<std::uint8_t>(!breaks[i + 1 + bit].level) << bit;
        codes.push_back(code);
        i += 6;
    }
    return codes;
}

// ---------------------------------------------------------------------------------------------
// Starting

TEST_F(Transmit, StartOutcomes) {
    struct Case {
        const char *name;
        std::function<void(Settings &, FakePlatform &)> setup;
        bool transmits;
        std::string status;
        std::optional<std::string> audio_error;
        bool opens_port;
        bool keyed_ptt;
    };
    const std::string no_port = "Per l'FSK scegli la porta COM in Impostazioni → Trasmissione";
    const std::vector<Case> cases = {
        {"audio only, no port", [](Settings &s, FakePlatform &) { s.tx_port = TxPort::Sound; },
         true, "", std::nullopt, false, false},
        {"audio with PTT port",
         [](Settings &s, FakePlatform &) {
             s.tx_port = TxPort::Sound;
             s.ptt_port = PORT;
         },
         true, "", std::nullopt, true, true},
        {"audio, port cannot be opened",
         [](Settings &s, FakePlatform &f) {
             s.ptt_port = PORT;
             f.port->fail_open("No such file or directory");
         },
         true, "Porta ttyUSB0 non disponibile: ttyUSB0: No such file or directory", std::nullopt,
         true, false},
        {"FSK without port", [](Settings &s, FakePlatform &) { s.tx_port = TxPort::Com; }, false,
         no_port, std::nullopt, false, false},
        {"audio and FSK without port",
         [](Settings &s, FakePlatform &) { s.tx_port = TxPort::SoundAndCom; }, false, no_port,
         std::nullopt, false, false},
        {"no playback device",
         [](Settings &s, FakePlatform &f) {
             s.ptt_port = PORT;
             f.output_error = "nessuna uscita audio";
         },
         false, "", "Uscita audio non disponibile: nessuna uscita audio", false, false},
        {"FSK, port cannot be opened",
         [](Settings &s, FakePlatform &f) {
             s.tx_port = TxPort::Com;
             s.ptt_port = PORT;
             f.port->fail_open("Device or resource busy");
         },
         false, "Porta ttyUSB0 non disponibile: ttyUSB0: Device or resource busy", std::nullopt,
         true, false},
        {"software keyer on the PTT line",
         [](Settings &s, FakePlatform &) {
             s.tx_port = TxPort::Com;
             s.ptt_port = PORT;
             s.fsk_method = FskMethod::Software;
             s.fsk_line = FskLine::Rts;
         },
         false, "FSK non attivo su ttyUSB0: la linea RTS non può fare sia PTT che FSK",
         std::nullopt, true, false},
        {"UART refuses 5 bits",
         [](Settings &s, FakePlatform &f) {
             s.tx_port = TxPort::SoundAndCom;
             s.ptt_port = PORT;
             s.fsk_method = FskMethod::Uart;
             f.port->accept_config([](const LineConfig &) { return false; });
         },
         false,
         "FSK non attivo su ttyUSB0: la porta non accetta 45 baud con 5 bit; serve "
         "un'interfaccia che supporti l'FSK (o usa l'audio)",
         std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform f;
        RttyApp a(f.make(), std::nullopt, clock.now());
        a.status.say("");
        c.setup(a.settings, f);
        a.transmit.set_text("CQ");
        a.send_text();

        EXPECT_EQ(a.transmitting(), c.transmits);
        EXPECT_EQ(a.status.text(), c.status);
        EXPECT_EQ(a.status.audio_error(), c.audio_error);
        EXPECT_EQ(a.take_settings_request(), c.status == no_port);
        EXPECT_EQ(f.opened_ports, c.opens_port ? std::vector<std::string>{"/dev/ttyUSB0"}
                                               : std::vector<std::string>{});
        EXPECT_EQ(a.transmit.current() && a.transmit.current()->ptt_keyed(), c.keyed_ptt);
        EXPECT_TRUE(a.transmit.text().empty());
        // The text waits for the pump, or is gone with a transmission that did not start.
        EXPECT_EQ(a.transmit.current() ? a.transmit.current()->queue().size() : 0u,
                  c.transmits ? 2u : 0u);
        const auto rts = [&] {
            std::vector<bool> out;
            for (const auto &call : calls_of(f.port->calls(), PortOp::SetRts))
                out.push_back(call.level);
            return out;
        };
        EXPECT_EQ(std::ranges::count(rts(), true), c.keyed_ptt ? 1 : 0) << "PTT keyed";

        if (a.transmitting()) {
            a.start_tx(); // already running: no second port, no second start
            EXPECT_EQ(f.opened_ports.size(), c.opens_port ? 1u : 0u);
            a.stop_tx();
        }
        EXPECT_FALSE(a.transmitting());
        EXPECT_FALSE(a.transmit.current());
        EXPECT_TRUE(f.port->wait_closed(2000ms));
        EXPECT_FALSE(f.port->levels().rts) << "PTT left on";
    }
}

TEST_F(Transmit, BlankTextIsNotSentAndStartsNothing) {
    for (const char *blank : {"", " ", "\n\n", " \t \n", "\u00A0\u2003", "\u3000\n"}) {
        SCOPED_TRACE(blank);
        app.transmit.set_text(blank);
        app.send_text();
        EXPECT_FALSE(app.transmitting());
        EXPECT_TRUE(app.transmit.text().empty());
        EXPECT_TRUE(fake.opened_outputs.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Audio

TEST_F(Transmit, TypedTextIsEchoedInCapitalsAndPlayed) {
    app.transmit.set_text("hello\n"); // what Enter leaves in the box
    app.send_text();
    ASSERT_TRUE(app.transmitting());
    EXPECT_EQ(fake.opened_outputs, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_TRUE(fake.opened_ports.empty()); // no port set: no PTT, a VOX keys the rig

    frame();
    // The first frame fills the playback queue (0.35 s: the two LTRS and a little more);
    // a character is echoed once the device has played it, never before.
    EXPECT_EQ(tx_echo(), "");
    EXPECT_GE(fake.playback->queue.size(), TX_PLAYBACK_FILL - 11025 / 60);
    for (int i = 1; i <= 120; ++i) {
        frame();
        // Topped up every frame, never far beyond the target.
        ASSERT_LE(fake.playback->queue.size(), TX_PLAYBACK_FILL);
        if (i % 20 == 0) {
            const std::string heard = without_line_feeds(decode(fake.playback->played));
            EXPECT_TRUE(heard.starts_with(tx_echo())) << heard << " / " << tx_echo();
        }
    }
    const Line hello{{{Kind::Tx, "HELLO"}}};
    ASSERT_GE(app.received.lines().size(), 2u);
    EXPECT_EQ(app.received.lines()[app.received.lines().size() - 2], hello);
    EXPECT_TRUE(app.received.lines().back().runs.empty()); // the line feed began a new line
    EXPECT_TRUE(app.transmitting());                       // open-ended: diddle keeps it going

    app.stop_tx();
    EXPECT_EQ(decode(fake.playback->played), "HELLO\n");
    EXPECT_TRUE(fake.playback->queue.empty());
    EXPECT_EQ(fake.playback->cleared_at.size(), 1u);
    ASSERT_TRUE(app.transmit.output()); // kept for the next transmission
    app.transmit.set_text("X");
    app.send_text();
    EXPECT_EQ(fake.opened_outputs.size(), 1u);
}

// Building a file dialog holds the window up for a moment (0.2-0.7 s): before it starts, the
// playback queue is filled 1.5 s ahead, so the air copy goes on whole; then it runs down to its
// usual length again.
TEST_F(Transmit, AFileDialogWhileSendingFillsThePlaybackQueueAhead) {
    app.transmit.set_text("RYRY CQ\n");
    app.send_text();
    for (int i = 0; i < 10; ++i)
        frame();
    std::size_t queued_at_dialog = 0;
    fake.on_dialog = [&] { queued_at_dialog = fake.playback->queue.size(); };
    app.open_file(); // cancelled
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(queued_at_dialog, TX_PLAYBACK_AHEAD);
    // The time the dialog took: the device played on from the queue all along.
    const std::size_t played_before = fake.playback->played.size();
    frame(0.7);
    EXPECT_EQ(fake.playback->played.size() - played_before, std::size_t{11025 * 7 / 10});
    for (int i = 0; i < 240; ++i)
        frame();
    EXPECT_LE(fake.playback->queue.size(), TX_PLAYBACK_FILL);
    app.stop_tx();
    EXPECT_TRUE(without_line_feeds(decode(fake.playback->played)).starts_with("RYRY CQ"))
        << decode(fake.playback->played);
}

TEST_F(Transmit, GracefulAudioEndSendsTheLastCharacterThenReleasesPtt) {
    app.settings.ptt_port = PORT;
    app.settings.tx_level = 0.8f;
    macro("<TX>CQ DE <MYCALL>\n<RX>");
    app.run_macro(0);
    ASSERT_TRUE(app.transmitting());
    EXPECT_TRUE(app.transmit.current()->ending());
    EXPECT_EQ(rts_history(), (std::vector<bool>{false, true}));

    ASSERT_TRUE(run_to_end());
    // Released once the device had played all of it.
    ASSERT_EQ(fake.playback->cleared_at, (std::vector<std::size_t>{0}));
    EXPECT_EQ(decode(fake.playback->played), "CQ DE N0CALL\n");
    const auto loudest =
        std::ranges::max(fake.playback->played, {}, [](float v) { return std::abs(v); });
    EXPECT_NEAR(std::abs(loudest), 0.8f, 0.01f);
    EXPECT_EQ(tx_echo(), "CQ DE N0CALL");
    expect_ptt_released();
}

// PTT stays on for the device's own delay after the queue has run dry, so the last stop
// element reaches the transmitter.
TEST_F(Transmit, PttTailCoversTheDeviceLatency) {
    app.settings.ptt_port = PORT;
    fake.playback->latency = 0.2;
    macro("<TX>E<RX>");
    app.run_macro(0);
    int frames_after_drain = 0;
    for (int i = 0; i < 600 && app.transmitting(); ++i) {
        frame();
        if (fake.playback->queue.empty() && app.transmitting())
            ++frames_after_drain;
    }
    ASSERT_FALSE(app.transmitting());
    // 0.25 s at 60 frames a second, give or take the frame in which the queue ran dry.
    EXPECT_GE(frames_after_drain, 14);
    EXPECT_LE(frames_after_drain, 17);
    EXPECT_EQ(tx_echo(), "E");
    expect_ptt_released();
}

// An underrun while sending is told once per transmission, in the orange line.
TEST_F(Transmit, UnderrunIsReportedOnce) {
    app.transmit.set_text("RYRYRYRY");
    app.send_text();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(app.transmit.alert());
    ++fake.playback->underruns;
    frame();
    ASSERT_TRUE(app.transmit.alert());
    EXPECT_TRUE(app.transmit.alert()->starts_with("Buco nell'audio di trasmissione"))
        << *app.transmit.alert();
    app.transmit.clear_alert();
    ++fake.playback->underruns;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(app.transmit.alert());
    EXPECT_TRUE(app.transmitting()); // a gap is no reason to stop
    app.stop_tx();
    // The next transmission starts with a clean slate.
    app.transmit.set_text("E");
    app.send_text();
    ++fake.playback->underruns;
    frame();
    EXPECT_TRUE(app.transmit.alert());
}

// A device that stops playing ends the transmission at once: PTT off, a message, and only
// characters that were played are echoed.
TEST_F(Transmit, LostOutputEndsTheTransmissionAtOnce) {
    struct Case {
        const char *name;
        std::function<void(Playback &)> lose;
        int frames_to_notice; // at most
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"stream stopped", [](Playback &p) { p.lost = "Stream is stopped"; }, 1,
         "Uscita audio persa (Stream is stopped)"},
        {"device takes nothing more", [](Playback &p) { p.lost = std::nullopt; }, 3 * 60 + 2,
         "Uscita audio persa (il dispositivo non riproduce più)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform f;
        FakeClock t = clock;
        RttyApp a(f.make(), std::nullopt, t.now());
        a.settings.ptt_port = PORT;
        const std::string text = "CQ CQ CQ DE N0CALL N0CALL K";
        a.settings.macros[0].text = "<TX>" + text + "<RX>";
        a.run_macro(0);
        bool frozen = false;
        auto step = [&] {
            t.advance(1.0 / 60);
            if (!frozen)
                f.playback->play(11025 / 60);
            a.step(t.now());
        };
        for (int i = 0; i < 60; ++i)
            step();
        ASSERT_TRUE(a.transmitting());
        c.lose(*f.playback);
        frozen = true;
        int frames = 0;
        while (a.transmitting() && frames < 1000) {
            step();
            ++frames;
        }
        EXPECT_FALSE(a.transmitting());
        EXPECT_LE(frames, c.frames_to_notice);
        ASSERT_TRUE(a.transmit.alert());
        EXPECT_TRUE(a.transmit.alert()->starts_with(c.reason)) << *a.transmit.alert();
        EXPECT_TRUE(a.transmit.alert()->ends_with("trasmissione interrotta, PTT rilasciato"));
        EXPECT_TRUE(f.port->wait_closed(2000ms));
        EXPECT_FALSE(f.port->levels().rts);
        std::string echoed;
        for (const Line &line : a.received.lines())
            echoed += line_text(line, Kind::Tx);
        const std::string heard = without_line_feeds(decode(f.playback->played));
        EXPECT_FALSE(echoed.empty());
        EXPECT_LT(echoed.size(), text.size());
        EXPECT_TRUE(heard.starts_with(echoed)) << heard << " / " << echoed;
        // The next transmission opens the device afresh when the stream itself is gone.
        f.playback->lost.reset();
        a.transmit.set_text("E");
        a.send_text();
        EXPECT_TRUE(a.transmitting());
        EXPECT_FALSE(a.transmit.alert());
        a.stop_tx();
    }
}

// The route is taken when a transmission starts and held until it ends: whatever the settings
// say meanwhile, the tones (or the FSK codes) play to the end on the lines it started with.
TEST_F(Transmit, RouteChangesMidTransmissionWaitForTheNextOne) {
    struct Case {
        const char *name;
        TxPort port;
        std::function<void(Settings &, RttyApp &)> change;
    };
    const std::vector<Case> cases = {
        {"output device", TxPort::Sound,
         [](Settings &s, RttyApp &a) {
             s.output_device = "Altra scheda";
             a.output_device_changed(); // as the settings window does with a new device
         }},
        {"audio to FSK only", TxPort::Sound,
         [](Settings &s, RttyApp &) { s.tx_port = TxPort::Com; }},
        {"FSK only to audio", TxPort::Com,
         [](Settings &s, RttyApp &) { s.tx_port = TxPort::Sound; }},
        {"audio and FSK to audio", TxPort::SoundAndCom,
         [](Settings &s, RttyApp &) { s.tx_port = TxPort::Sound; }},
        {"FSK method", TxPort::Com, [](Settings &s, RttyApp &) { s.fsk_method = FskMethod::Uart; }},
        {"FSK line", TxPort::Com, [](Settings &s, RttyApp &) { s.fsk_line = FskLine::Dtr; }},
        {"port", TxPort::SoundAndCom, [](Settings &s, RttyApp &) { s.ptt_port = "ttyUSB7"; }},
        {"no port", TxPort::Sound, [](Settings &s, RttyApp &) { s.ptt_port.reset(); }},
        {"PTT line", TxPort::Sound, [](Settings &s, RttyApp &) { s.ptt_line = PttLine::Dtr; }},
        {"PTT polarity", TxPort::Com, [](Settings &s, RttyApp &) { s.ptt_invert = true; }},
        {"loop-back", TxPort::Sound, [](Settings &, RttyApp &a) { a.transmit.set_loopback(true); }},
    };
    const std::string text = "RYRY DE N0CALL";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform f;
        FakeClock t = clock;
        RttyApp a(f.make(), std::nullopt, t.now());
        a.settings = Settings{}; // not what an earlier case saved
        a.settings.tx_port = c.port;
        a.settings.ptt_port = PORT;
        a.settings.macros[0].text = "<TX>" + text + "<RX>";
        a.run_macro(0);
        ASSERT_TRUE(a.transmitting());
        auto step = [&] {
            t.advance(1.0 / 60);
            f.keyer_clock->advance(std::chrono::nanoseconds(16'666'667));
            f.keyer_clock->settle();
            f.playback->play(11025 / 60);
            a.step(t.now());
        };
        for (int i = 0; i < 20; ++i)
            step();
        c.change(a.settings, a);
        for (int i = 0; i < 1200 && a.transmitting(); ++i)
            step();
        EXPECT_FALSE(a.transmitting());
        EXPECT_FALSE(a.transmit.alert());
        std::string echoed;
        for (const Line &line : a.received.lines())
            echoed += line_text(line, Kind::Tx);
        EXPECT_EQ(echoed, text);
        ASSERT_TRUE(f.port->wait_closed(2000ms));
        const auto port_calls = f.port->calls();
        if (c.port != TxPort::Com) {
            EXPECT_EQ(decode(f.playback->played), text);
        } else {
            EXPECT_TRUE(f.playback->played.empty());
            EXPECT_TRUE(f.opened_outputs.empty());
            const auto codes = soft_keyed_codes(port_calls);
            ASSERT_GE(codes.size(), 2u);
            EXPECT_EQ(codes.front(), 31);
        }
        EXPECT_EQ(f.opened_ports, std::vector<std::string>{"/dev/ttyUSB0"});
        // PTT on RTS, active high, from the first call to the last.
        std::vector<bool> rts;
        for (const auto &call : calls_of(port_calls, PortOp::SetRts))
            rts.push_back(call.level);
        ASSERT_GE(rts.size(), 3u);
        EXPECT_TRUE(std::ranges::count(rts, true) == 1) << "PTT keyed once";
        EXPECT_FALSE(rts.back());
        EXPECT_EQ(count_of(port_calls, PortOp::SetDtr), 0u);
        EXPECT_EQ(count_of(port_calls, PortOp::TransmitChar), 0u); // no UART keyer
        EXPECT_EQ(f.port->levels(), LineLevels{});
    }
}

// On a pseudo-terminal or a port that went away, no line call succeeds: a transmission must
// not start as if PTT were on, and a PTT that cannot be switched off is retried every frame.
TEST_F(Transmit, PttLineFailures) {
    app.settings.ptt_port = PORT;
    fake.port->fail_lines("Inappropriate ioctl for device");
    app.status.say("");
    app.transmit.set_text("CQ");
    app.send_text();
    EXPECT_FALSE(app.transmitting());
    EXPECT_EQ(app.status.text(), "PTT non attivo su ttyUSB0: Inappropriate ioctl for device");
    EXPECT_TRUE(fake.port->wait_closed(2000ms));
    EXPECT_TRUE(fake.playback->queue.empty()); // nothing was played

    fake.port->fail_lines(std::nullopt);
    app.transmit.set_text("CQ");
    app.send_text();
    ASSERT_TRUE(app.transmitting());
    frame();
    fake.port->fail_lines("Input/output error");
    app.stop_tx();
    EXPECT_FALSE(app.transmitting());
    ASSERT_TRUE(app.transmit.ptt_alert());
    EXPECT_EQ(*app.transmit.ptt_alert(),
              "PTT non rilasciato su ttyUSB0: Input/output error; nuovo tentativo in corso");
    EXPECT_TRUE(app.transmit.unreleased());
    EXPECT_EQ(fake.port->open_handles(), 1);
    const std::size_t tries = count_of(calls(), PortOp::SetRts);
    frame();
    frame();
    EXPECT_EQ(count_of(calls(), PortOp::SetRts), tries + 2); // once a frame
    app.transmit.set_text("AGAIN");
    app.send_text(); // cannot start while the port still holds PTT
    EXPECT_FALSE(app.transmitting());
    EXPECT_TRUE(app.transmit.ptt_alert());

    fake.port->fail_lines(std::nullopt);
    frame();
    EXPECT_FALSE(app.transmit.unreleased());
    EXPECT_FALSE(app.transmit.ptt_alert());
    expect_ptt_released();
}

// The keying line (software keyer) or the data line (UART) stops answering, the adapter was
// pulled out: the transmission ends at once with the reason, and PTT is released as soon as
// the port lets it.
TEST_F(Transmit, FskLineThatStopsAnsweringEndsTheTransmission) {
    for (const FskMethod method : {FskMethod::Software, FskMethod::Uart}) {
        SCOPED_TRACE(method == FskMethod::Uart ? "UART" : "software");
        fake.port->fail_lines(std::nullopt);
        app.transmit.clear_alert();
        app.settings.tx_port = TxPort::Com;
        app.settings.ptt_port = PORT;
        app.settings.fsk_method = method;
        app.run_macro(6); // long
        ASSERT_TRUE(app.transmitting());
        for (int i = 0; i < 30; ++i)
            frame();
        fake.port->fail_lines("Input/output error");
        for (int i = 0; i < 60 && app.transmitting(); ++i)
            frame();
        EXPECT_FALSE(app.transmitting());
        ASSERT_TRUE(app.transmit.alert());
        EXPECT_EQ(*app.transmit.alert(),
                  "FSK interrotto su ttyUSB0: la linea di manipolazione non risponde; "
                  "trasmissione interrotta");
        EXPECT_TRUE(app.transmit.ptt_alert()); // the PTT line fails as well
        fake.port->fail_lines(std::nullopt);
        frame();
        EXPECT_FALSE(app.transmit.ptt_alert());
        EXPECT_TRUE(app.transmit.alert()); // the reason stays until the next transmission
        expect_ptt_released();
    }
}

// PTT keyed by a command instead of the port's lines: the same transmission keys it after
// everything else has started, echoes what was played, and releases it at the end.
TEST_F(Transmit, PttCanBeKeyedByCommand) {
    struct Switch final : PttSwitch {
        std::vector<bool> *calls;
        std::optional<std::string> fail;
        std::string where = "rig";
        std::expected<void, std::string> set(bool on) override {
            calls->push_back(on);
            if (fail)
                return std::unexpected(*fail);
            return {};
        }
        const std::string &name() const override { return where; }
    };
    for (const std::optional<std::string> &fail :
         {std::optional<std::string>{}, std::optional<std::string>{"nessuna risposta"}}) {
        SCOPED_TRACE(fail.value_or("works"));
        std::vector<bool> calls;
        TxServices services;
        services.output = [&]() -> std::expected<std::shared_ptr<AudioOutput>, std::string> {
            return std::make_shared<FakeOutput>(fake.playback);
        };
        services.cat_ptt = [&]() -> std::expected<std::unique_ptr<PttSwitch>, std::string> {
            auto s = std::make_unique<Switch>();
            s->calls = &calls;
            s->fail = fail;
            return s;
        };
        Settings settings;
        TxRoute route = tx_route(settings, false);
        route.ptt_cat = true;
        auto started = Transmission::start(route, tx_signal(settings), services, clock.now().mono);
        if (fail) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().text, "PTT non attivo su rig: nessuna risposta");
            EXPECT_EQ(calls, (std::vector<bool>{true, false})); // and the release tried
            continue;
        }
        ASSERT_TRUE(started);
        Transmission &tx = **started;
        EXPECT_TRUE(tx.ptt_keyed());
        tx.enqueue(U"E");
        tx.end_gracefully();
        SteadyTime now = clock.now().mono;
        std::u32string echoed;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            now += 16ms;
            fake.playback->play(183);
            TxFrame f = tx.pump(tx_signal(settings), 1.0 / 60, now);
            echoed += f.echo;
            ended = f.ended;
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(echoed, U"E");
        EXPECT_EQ(calls, (std::vector<bool>{true}));
        EXPECT_TRUE(tx.stop());
        EXPECT_EQ(calls, (std::vector<bool>{true, false}));
        EXPECT_FALSE(tx.ptt_keyed());
    }
}

// The transmit limit, with invented time: the transmission ends by itself with a message.
TEST_F(Transmit, TransmitLimitEndsAnEndlessTransmission) {
    struct Case {
        std::uint32_t minutes;
        std::optional<double> ends_after_s; // none: still on after a quarter of an hour
    };
    for (const Case c : {Case{1, 60.0}, Case{DEFAULT_TX_LIMIT_MINUTES, 600.0}, Case{0, {}}}) {
        SCOPED_TRACE(c.minutes);
        FakePlatform f;
        FakeClock t = clock;
        RttyApp a(f.make(), std::nullopt, t.now());
        a.settings.tx_port = TxPort::SoundAndCom;
        a.settings.ptt_port = PORT;
        a.settings.tx_limit_minutes = c.minutes;
        a.transmit.set_text("RYRY"); // then diddle, for ever
        a.send_text();
        ASSERT_TRUE(a.transmitting());
        double elapsed = 0.0;
        while (a.transmitting() && elapsed < 900.0) {
            t.advance(0.5);
            f.keyer_clock->advance(500ms);
            f.playback->play(11025 / 2);
            a.step(t.now());
            elapsed += 0.5;
        }
        if (!c.ends_after_s) {
            EXPECT_TRUE(a.transmitting());
            EXPECT_FALSE(a.transmit.alert());
            a.stop_tx();
        } else {
            EXPECT_FALSE(a.transmitting());
            EXPECT_NEAR(elapsed, *c.ends_after_s, 0.51);
            EXPECT_EQ(a.transmit.alert(), fmt::format("Limite di trasmissione raggiunto ({} min): "
                                                      "trasmissione interrotta, PTT rilasciato",
                                                      c.minutes));
        }
        EXPECT_TRUE(f.port->wait_closed(2000ms));
        EXPECT_FALSE(f.port->levels().rts);
    }
}

// ---------------------------------------------------------------------------------------------
// FSK

TEST_F(Transmit, GracefulFskEndWaitsForTheLastCharacterAndMargin) {
    struct Case {
        FskMethod method;
    };
    for (const Case c : {Case{FskMethod::Software}, Case{FskMethod::Uart}}) {
        SCOPED_TRACE(static_cast<int>(c.method));
        FakePlatform f;
        RttyApp a(f.make(), std::nullopt, clock.now());
        a.settings.tx_port = TxPort::Com;
        a.settings.ptt_port = PORT;
        a.settings.fsk_method = c.method;
        a.settings.macros[0].text = "<TX>RY<RX>";
        a.run_macro(0);
        a.start_tx(); // already transmitting: no second pair of LTRS
        ASSERT_TRUE(a.transmitting());
        ASSERT_TRUE(a.transmit.current()->port() && a.transmit.current()->port()->has_fsk());

        FakeClock frames = clock;
        SteadyTime estimated_end{}; // the keyer's estimate of the end of the last character
        for (int i = 0; i < 600 && a.transmitting(); ++i) {
            estimated_end = a.transmit.current()->port()->busy_until();
            frames.advance(1.0 / 60);
            f.keyer_clock->advance(std::chrono::nanoseconds(16'666'667));
            f.keyer_clock->settle();
            a.step(frames.now());
        }
        ASSERT_FALSE(a.transmitting());
        ASSERT_TRUE(f.port->wait_closed(2000ms));
        const auto port_calls = f.port->calls();

        const std::vector<std::uint8_t> codes{31, 31, 10, 21};
        SteadyTime last_keyed{};
        if (c.method == FskMethod::Software) {
            EXPECT_EQ(soft_keyed_codes(port_calls), codes);
            const auto breaks = calls_of(port_calls, PortOp::SetBreak);
            // The last stop element starts with the last level change before the rest at Mark.
            last_keyed = breaks[breaks.size() - 2].at;
            EXPECT_FALSE(f.port->levels().brk); // the line rests at Mark
        } else {
            std::vector<std::uint8_t> sent;
            for (const auto &call : calls_of(port_calls, PortOp::TransmitChar))
                sent.push_back(call.value);
            EXPECT_EQ(sent, codes);
            last_keyed = calls_of(port_calls, PortOp::TransmitChar).back().at;
        }
        const auto rts = calls_of(port_calls, PortOp::SetRts);
        ASSERT_GE(rts.size(), 3u);
        EXPECT_TRUE(rts[1].level);
        EXPECT_FALSE(rts[2].level);
        // Released once the last character was keyed and 0.3 s had passed after its estimated
        // end, within a few frames.
        EXPECT_GE(rts[2].at, last_keyed);
        const double off_after = std::chrono::duration<double>(rts[2].at - estimated_end).count();
        EXPECT_GE(off_after, 0.3 - 1e-6);
        EXPECT_LT(off_after, 0.3 + 0.1);
        // No purge: a drained keyer is not aborted.
        EXPECT_EQ(count_of(port_calls, PortOp::Purge), c.method == FskMethod::Uart ? 1u : 0u);
        EXPECT_EQ(line_text(a.received.lines()[a.received.lines().size() - 2], Kind::Tx), "RY");
    }
}

TEST_F(Transmit, FskIdlesWithLtrsUntilStopped) {
    app.settings.tx_port = TxPort::Com;
    app.settings.ptt_port = PORT;
    app.transmit.set_text("E");
    app.send_text();
    for (int i = 0; i < 120; ++i)
        frame();
    EXPECT_EQ(tx_echo(), "E");
    // Never more than two characters ahead of the air.
    EXPECT_LE(app.transmit.current()->port()->pending(), 2u);
    app.stop_tx();
    expect_ptt_released();
    const auto codes = soft_keyed_codes(calls());
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.begin() + 3),
              (std::vector<std::uint8_t>{31, 31, 1}));
    EXPECT_TRUE(std::all_of(codes.begin() + 3, codes.end(), [](auto x) { return x == 31; }));
}

TEST_F(Transmit, EscapeInTheMiddleOfAMacroStopsAtOnce) {
    app.settings.tx_port = TxPort::SoundAndCom;
    app.settings.ptt_port = PORT;
    app.run_macro(6); // the long RYRY and pangram macro
    ASSERT_TRUE(app.transmitting());
    for (int i = 0; i < 75; ++i)
        frame();
    const std::string echoed = tx_echo();
    const std::size_t purges_before = count_of(calls(), PortOp::Purge);
    app.stop_tx();

    EXPECT_FALSE(app.transmitting());
    const std::string all = without_line_feeds(default_macros()[6].text.substr(4));
    EXPECT_FALSE(echoed.empty());
    EXPECT_LT(echoed.size(), all.size() / 4);
    EXPECT_TRUE(all.starts_with(echoed)) << echoed;
    EXPECT_EQ(tx_echo(), echoed); // nothing more is echoed
    EXPECT_TRUE(app.received.lines().back().runs.empty());
    // Unplayed audio dropped, the keyer aborted mid-stream, PTT off.
    EXPECT_EQ(fake.playback->cleared_at.size(), 1u);
    EXPECT_TRUE(fake.playback->queue.empty());
    EXPECT_EQ(count_of(calls(), PortOp::Purge), purges_before + 1);
    expect_ptt_released();
    // After the purge the line only returns to Mark: no further Space is keyed.
    const auto all_calls = calls();
    const auto purge =
        std::ranges::find_if(all_calls, [](const PortCall &p) { return p.op == PortOp::Purge; });
    for (auto it = purge; it != all_calls.end(); ++it) {
        if (it->op == PortOp::SetBreak) {
            EXPECT_FALSE(it->level);
        }
    }
}

TEST_F(Transmit, ClosingTheWindowMidTransmissionReleasesPtt) {
    FakePlatform f;
    {
        RttyApp a(f.make(), std::nullopt, clock.now());
        a.settings.tx_port = TxPort::SoundAndCom;
        a.settings.ptt_port = PORT;
        a.run_macro(0);
        ASSERT_TRUE(a.transmitting());
        ASSERT_TRUE(f.port->levels().rts);
    }
    EXPECT_TRUE(f.port->wait_closed(2000ms));
    EXPECT_FALSE(f.port->levels().rts);
    EXPECT_FALSE(f.port->levels().brk);
}

// ---------------------------------------------------------------------------------------------
// Loop-back

// The other station's last characters, which the robust receiver decides a little late, are
// shown when the operator starts sending, before the transmission, not after it.
TEST_F(Transmit, TheLastCharactersHeardAreShownBeforeTheTransmission) {
    app.settings.receiver = ReceiverKind::Robust;
    Modulator m = demo_modulator();
    m.start();
    m.queue_text("RYRY DE Q0DEMO K");
    fake.captured->clear();
    do // the carrier stops with the last character's stop bit
        fake.captured->push_back(static_cast<float>(0.5 * m.next()));
    while (!m.queue.empty() || m.remaining > 1);
    frame(); // heard at once
    app.transmit.set_text("QRZ");
    app.send_text();
    ASSERT_TRUE(app.transmitting());
    EXPECT_TRUE(rx_text().ends_with("DE Q0DEMO K")) << rx_text();
    app.stop_tx();
}

class LoopbackTest : public Transmit, public testing::WithParamInterface<ReceiverKind> {};

// With either receiver; the robust one decides a character a little later, and the last ones
// are read out when the transmission ends, with nothing more to hear after them.
TEST_P(LoopbackTest, MacroDecodesIntoTheTextPane) {
    app.settings.receiver = GetParam();
    // The receiver has heard a quiet sound card before. (In noise, the squelch opening at the
    // carrier's onset may let one character framed from the noise through.)
    fake.captured->assign(11025, 0.0f);
    frame();
    fake.captured->clear(); // and nothing after the transmission either
    app.transmit.set_loopback(true);
    app.settings.tx_port = TxPort::Com; // overridden: nothing leaves the computer
    const std::string sent = "\nCQ CQ CQ DE N0CALL N0CALL N0CALL\n"
                             "CQ CQ CQ DE N0CALL N0CALL N0CALL PSE K\n";
    app.run_macro(0);
    ASSERT_TRUE(app.transmitting());
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(fake.opened_outputs.empty());
    EXPECT_TRUE(fake.opened_ports.empty());
    EXPECT_EQ(tx_echo(), without_line_feeds(sent));
    EXPECT_EQ(rx_text(), without_line_feeds(sent));
    // Every character, the closing line feed included, and nothing else (a line feed goes out
    // as carriage return and line feed).
    EXPECT_EQ(app.receiver.char_count(), sent.size() + 3);
    EXPECT_TRUE(app.word.empty());
    // The received text follows its echo.
    const auto first_rx = std::ranges::find_if(
        app.received.lines(), [](const Line &l) { return !line_text(l, Kind::Rx).empty(); });
    const auto first_tx = std::ranges::find_if(
        app.received.lines(), [](const Line &l) { return !line_text(l, Kind::Tx).empty(); });
    EXPECT_LT(first_tx, first_rx);
}

std::string receiver_name(const testing::TestParamInfo<ReceiverKind> &kind) {
    return kind.param == ReceiverKind::Robust ? "Robust" : "Classic";
}
INSTANTIATE_TEST_SUITE_P(Receivers, LoopbackTest,
                         testing::Values(ReceiverKind::Classic, ReceiverKind::Robust),
                         receiver_name);

} // namespace
} // namespace telvik::test
