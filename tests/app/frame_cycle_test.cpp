/*
 * Runs the whole application against a fake platform and a clock moved by hand, and checks what a
 * frame does to the sound source, the settings, the receiver and the screen. The fixture tests
 * change a source or a setting, then advance the clock and step the app, because settings take
 * hold on the next frame. Time passes only when a test advances it, so limits can be probed to the
 * millisecond. The later suites build their own app: one per case to watch the change counter, one
 * on damaged files, and some in screenshot mode, where start, frames, picture and closing follow
 * in that order.
 */
#include "app_fixture.h"

#include "dsp/gaussian_noise.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace telvik::test {
namespace {

// The member order matters: app is built from fake and clock, so both must be declared before it,
// and it is destroyed before them.
class FrameCycle : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    RttyApp app{fake.make(), std::nullopt, clock.now()};

    std::filesystem::path settings_file() const { return fake.appdata.data() / "settings.json"; }
};

// The cases run one after another on the same app. The state is read afresh before each, so a case
// counts only its own samples.
TEST_F(FrameCycle, DemoStepIsCappedAtHalfASecond) {
    app.select_source(Source::Demo);
    struct Case {
        double dt;
        std::size_t samples;
    };
    // Each demonstration sample draws one Gaussian value, two generator steps.
    for (const Case c : {Case{0.25, 2756}, Case{5.0, 5512}, Case{-3.0, 0}, Case{0.5, 5512}}) {
        SCOPED_TRACE(c.dt);
        std::uint64_t expected = app.source.noise_state();
        // Replaying the generator by hand counts the samples exactly: one too many or too few
        // leaves a different state.
        for (std::size_t i = 0; i < 2 * c.samples; ++i)
            xorshift_step(expected);
        clock.advance(c.dt);
        app.step(clock.now());
        EXPECT_EQ(app.source.noise_state(), expected);
    }
}

TEST_F(FrameCycle, FilePlaysItsStretchPerFrameAndStopsAtTheEnd) {
    app.source.load_file("", std::vector<float>(3000, 0.0f));
    app.select_source(Source::File);
    run_frames(app, clock, 1, 0.1);
    // 0.1 s is 1102.5 samples, cut to 1102.
    EXPECT_EQ(app.source.play_position(), 1102u);
    app.source.set_fast_play(true);
    // The factor of eight is applied before the cut to whole samples: 220.5 times 8 is 1764,
    // whereas 220 times 8 would be 1760.
    run_frames(app, clock, 1, 0.02); // eight times 220.5 samples
    EXPECT_EQ(app.source.play_position(), 1102u + 1764u);
    // The file is pure silence, so the squelch stays shut and quiet_samples counts each sample the
    // receiver is given.
    const auto heard = app.quiet_samples;
    // At eight times speed one such frame asks for 8820 samples, but only 134 are left. The other
    // two frames must add nothing.
    run_frames(app, clock, 3, 0.1);
    EXPECT_EQ(app.source.play_position(), 3000u);
    EXPECT_EQ(app.quiet_samples, heard + (3000 - 2866)); // nothing past the end
    EXPECT_EQ(app.source.kind(), Source::File);
}

TEST_F(FrameCycle, SettingsSavedOnlyAfterARealChangeAndMoreThanThreeSeconds) {
    // Changed and changed back inside one interval: nothing to save.
    app.settings.my_call = "Q1AAA";
    run_frames(app, clock, 1, 1.0);
    // N0CALL is the default callsign, so the settings are again what they were at the start.
    app.settings.my_call = "N0CALL";
    run_frames(app, clock, 3, 1.0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));

    // That check ran at 4 s (3 s exactly is not more than 3); the next is due after 7 s.
    app.settings.my_call = "Q1AAA";
    run_frames(app, clock, 2, 1.0);
    // Brings the clock to 6.999 s, only 2.999 s after the check at 4 s.
    run_frames(app, clock, 1, 0.999);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // At 7.001 s the interval is just over three seconds, so the change still pending is written.
    run_frames(app, clock, 1, 0.002);
    ASSERT_TRUE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(load_settings(fake.appdata.data()).my_call, "Q1AAA");
    // The saved copy must move with the file, or the next check would find the same difference and
    // write again.
    EXPECT_EQ(app.saved_settings_json, settings_compact_json(app.settings));
}

TEST_F(FrameCycle, ChangedReceiverSettingsReachTheDemodulatorNextFrame) {
    app.settings.demod.mark = 1500.0;
    app.settings.codeset = CodeSet::Ita2;
    app.settings.uos = false;
    run_frames(app, clock, 1);
    // Compares the receiver's own copy first, then the demodulator inside it, so a change that
    // stops half way is noticed.
    EXPECT_EQ(app.receiver.settings, app.settings.demod);
    EXPECT_EQ(app.receiver.classic().settings.mark, 1500.0);
    EXPECT_EQ(app.receiver.classic().codeset, CodeSet::Ita2);
    EXPECT_FALSE(app.receiver.classic().uos);
}

// The window's "Ricevitore" choice is a setting: the next frame receives with the other
// receiver, tuned and set up as the settings say, and switching back gives a fresh classic one.
TEST_F(FrameCycle, ReceiverChoiceTakesEffectNextFrame) {
    app.settings.demod.mark = 1700.0;
    app.settings.codeset = CodeSet::Ita2;
    app.settings.receiver = ReceiverKind::Robust;
    run_frames(app, clock, 1);
    EXPECT_EQ(app.receiver.kind(), ReceiverKind::Robust);
    EXPECT_EQ(app.receiver.settings, app.settings.demod);
    app.settings.receiver = ReceiverKind::Classic;
    run_frames(app, clock, 1);
    // An ASSERT, because the lines below reach into the classic receiver and make sense only if it
    // is the one in use.
    ASSERT_EQ(app.receiver.kind(), ReceiverKind::Classic);
    EXPECT_EQ(app.receiver.classic().settings.mark, 1700.0);
    EXPECT_EQ(app.receiver.classic().codeset, CodeSet::Ita2);
    // No characters counted yet: the classic receiver was built anew and did not resume from
    // before the switch.
    EXPECT_EQ(app.receiver.char_count(), 0U);
}

TEST_F(FrameCycle, CaptureStreamOpenedAtStartAndReadEachFrame) {
    // No frame has run yet, so the stream was opened and announced while the app was being
    // constructed.
    EXPECT_EQ(app.status.text(), "Ingresso: Scheda finta (48000 Hz)");
    EXPECT_FALSE(app.status.audio_error());
    ASSERT_TRUE(app.source.has_input());
    // A backlog bigger than one block is worked through in one frame.
    fake.captured->assign(5000, 0.0f);
    run_frames(app, clock, 1);
    // The samples are silence, so the count of quiet samples equals the number read from the
    // stream.
    EXPECT_EQ(app.quiet_samples, 5000u);
    EXPECT_TRUE(fake.captured->empty());
}

TEST_F(FrameCycle, SelectSourceOpensDrainsAndRestartsTheDemo) {
    ASSERT_EQ(fake.opened_devices.size(), 1u);
    // The demonstration has queued its first text and is part way through it.
    app.select_source(Source::Demo);
    // Stops inside the first text, so a transmitter that kept its queue would differ from the
    // fresh one expected below.
    app.run_samples_demo(3000);
    app.select_source(Source::Soundcard);
    ASSERT_EQ(app.source.demo_texts_sent(), 1u);

    // Leaving the sound card drops what it captured; the demonstration restarts its
    // transmitter with two LTRS but continues with the next text.
    fake.captured->assign(1000, 0.5f);
    app.select_source(Source::Demo);
    EXPECT_EQ(app.source.kind(), Source::Demo);
    // Emptied by the switch itself, as no frame has run. Otherwise old sound would be heard on the
    // return to the sound card.
    EXPECT_TRUE(fake.captured->empty());
    Modulator expected = demo_modulator();
    expected.queue_code(31);
    expected.queue_code(31);
    EXPECT_EQ(app.source.demo(), expected);
    EXPECT_EQ(app.source.demo_texts_sent(), 1u);

    // The same source again changes nothing.
    app.run_samples_demo(3000);
    // A full copy of the transmitter in mid-text. Any restart or extra queued code would make it
    // differ.
    const Modulator sending = app.source.demo();
    app.select_source(Source::Demo);
    EXPECT_EQ(app.source.demo(), sending);

    // Back to the sound card: the open stream is kept.
    app.select_source(Source::Soundcard);
    // Still the one opening made at start, although the sound card was left and chosen again
    // twice.
    EXPECT_EQ(fake.opened_devices.size(), 1u);
}

TEST_F(FrameCycle, CaptureFailureIsShownAndRetriedOnReturnToTheSoundCard) {
    fake.open_error = "dispositivo 'Radio' non trovato";
    app.status.say("prima");
    app.settings.input_device = "Radio";
    app.open_input();
    EXPECT_FALSE(app.source.has_input());
    EXPECT_EQ(app.status.audio_error(),
              "Scheda audio non disponibile: dispositivo 'Radio' non trovato");
    // The failure has its own field and leaves the last status message in place.
    EXPECT_EQ(app.status.text(), "prima");
    // The fake notes the device asked for even when opening fails, which shows that the name came
    // from the settings.
    EXPECT_EQ(fake.opened_devices.back(), "Radio");
    run_frames(app, clock, 2); // no stream: the sound card simply delivers nothing

    fake.open_error.reset();
    // Choosing the source already in use does nothing, so the retry needs a real change away from
    // the sound card and back.
    app.select_source(Source::Demo);
    app.select_source(Source::Soundcard);
    EXPECT_TRUE(app.source.has_input());
    EXPECT_FALSE(app.status.audio_error());
    EXPECT_EQ(app.status.text(), "Ingresso: Scheda finta (48000 Hz)");
}

// A window that draws only on change watches shown_changes(): whatever an operation or a frame
// changes on screen moves it, and a frame that changes nothing shown leaves it alone (else the
// window would draw every frame and keep the processor busy).
TEST(ShownChanges, MoveWithWhatTheWindowShowsOnly) {
    using Act = std::function<void(RttyApp &, FakePlatform &, FakeClock &)>;
    const Act nothing = [](RttyApp &, FakePlatform &, FakeClock &) {};
    const Act loopback = [](RttyApp &a, FakePlatform &, FakeClock &) {
        a.transmit.set_loopback(true);
    };
    // setup brings the app to a starting state that is not judged. act is the one thing whose
    // effect on the counter is compared with moves.
    struct Case {
        const char *name;
        Act setup, act;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"a quiet frame", nothing,
         [](RttyApp &a, FakePlatform &, FakeClock &c) { run_frames(a, c, 1); }, false},
        {"a quiet frame between transmissions", loopback,
         [](RttyApp &a, FakePlatform &, FakeClock &c) { run_frames(a, c, 1); }, false},
        {"the clock's next second", nothing,
         [](RttyApp &a, FakePlatform &, FakeClock &c) { run_frames(a, c, 1, 1.0); }, true},
        {"a status", nothing, [](RttyApp &a, FakePlatform &, FakeClock &) { a.save_qso(); }, true},
        {"a lost sound card", nothing,
         [](RttyApp &a, FakePlatform &f, FakeClock &) {
             f.open_error = "scollegata";
             a.open_input();
         },
         true},
        {"another source", nothing,
         [](RttyApp &a, FakePlatform &, FakeClock &) { a.select_source(Source::Demo); }, true},
        {"a recording", nothing,
         [](RttyApp &a, FakePlatform &f, FakeClock &) {
             // The path must be queued before the call, since toggle_record asks for a file name
             // and the fake answers from this list.
             f.answers.push_back(f.appdata.root() / "rec.wav");
             a.toggle_record();
         },
         true},
        {"the loop-back choice", nothing, loopback, true},
        {"a transmission starting", loopback,
         [](RttyApp &a, FakePlatform &, FakeClock &) { a.start_tx(); }, true},
        {"its queue going out", loopback,
         [](RttyApp &a, FakePlatform &, FakeClock &c) {
             a.start_tx();
             run_frames(a, c, 1);
             a.transmit.enqueue(U"RYRY");
             // Starting and queueing have already moved the counter, so the comparison after the
             // loop would pass even if sending moved nothing. This second reading isolates the
             // sending.
             const std::uint64_t queued = a.shown_changes();
             // Half a second lets characters go out, yet the clock stays within its first second,
             // so the time display cannot be what moves the counter.
             run_frames(a, c, 1, 0.5);
             EXPECT_NE(a.shown_changes(), queued);
         },
         true},
        {"a transmission ending", loopback,
         [](RttyApp &a, FakePlatform &, FakeClock &) {
             a.start_tx();
             // Read after the start for the same reason: the start alone would satisfy the outer
             // comparison.
             const std::uint64_t sending = a.shown_changes();
             a.stop_tx();
             EXPECT_NE(a.shown_changes(), sending);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        FakeClock clock;
        RttyApp app{fake.make(), std::nullopt, clock.now()};
        c.setup(app, fake, clock);
        // Takes up whatever the setup and the very first frame change, so that the reading below
        // starts from a settled app.
        run_frames(app, clock, 1);
        const std::uint64_t before = app.shown_changes();
        c.act(app, fake, clock);
        EXPECT_EQ(app.shown_changes() != before, c.moves);
    }
}

TEST(StartUp, UnreadableFilesAreNamedInTheTextPane) {
    FakePlatform fake;
    std::filesystem::create_directories(fake.appdata.data());
    std::ofstream(fake.appdata.data() / "settings.json") << "{not json";
    std::ofstream(fake.appdata.data() / "log.json") << "[{";
    RttyApp app{fake.make()};
    std::vector<std::string> info;
    // Lines without runs are skipped, so an empty line still open at the end does not count as a
    // message.
    for (const auto &line : app.received.lines())
        if (!line.runs.empty())
            info.push_back(line_text(line, Kind::Info));
    // Checked before indexing. The order is fixed too: welcome, settings, then log.
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], WELCOME);
    EXPECT_TRUE(info[1].starts_with("Impostazioni illeggibili: spostate in ")) << info[1];
    EXPECT_TRUE(info[2].starts_with("Registro illeggibile: spostato in ")) << info[2];
    EXPECT_TRUE(app.logbook.entries().empty());
}

class Screenshot : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    // The two folders in between do not exist yet, so writing the picture has to create them. The
    // path is built from fake, which must therefore be declared first.
    std::filesystem::path shot = fake.appdata.root() / "shots" / "deep" / "window.png";
};

TEST_F(Screenshot, StartsWithDefaultsAndNineSecondsOfDecodedDemo) {
    std::filesystem::create_directories(fake.appdata.data());
    Settings stored;
    // Differs from the default callsign, so reading the stored file would make the comparison with
    // the defaults fail.
    stored.my_call = "Q1AAA";
    save_settings(fake.appdata.data(), stored);

    // No step follows in this test: all the decoded text below was produced during construction.
    RttyApp app{fake.make(), shot, clock.now()};
    Settings defaults;
    defaults.demod.mark = app.settings.demod.mark; // AFC has followed the demonstration
    EXPECT_EQ(app.settings, defaults);
    EXPECT_EQ(app.source.kind(), Source::Demo);
    EXPECT_FALSE(app.source.has_input());
    EXPECT_TRUE(fake.opened_devices.empty());
    EXPECT_TRUE(app.logbook.entries().empty());
    bool cq = false;
    for (const auto &line : app.received.lines())
        cq |= line_text(line, Kind::Rx).starts_with("CQ CQ CQ DE Q0DEMO");
    EXPECT_TRUE(cq);
    ASSERT_FALSE(app.calls.empty());
    // The newest callsign heard, last in the list, is also filled into the QSO row.
    EXPECT_EQ(app.logbook.row().call, app.calls.back());
}

TEST_F(Screenshot, PictureAskedOnFrame120ThenWrittenAndWindowClosed) {
    RttyApp app{fake.make(), shot, clock.now()};
    app.settings.my_call = "Q1AAA";
    app.settings.autosave_text = true;
    // 200 frames at 60 a second are about 3.3 s, past the three-second interval after which a
    // changed callsign would normally be saved. It also shows that the picture is asked for once
    // only.
    for (std::uint32_t frame = 1; frame <= 200; ++frame) {
        clock.advance(1.0 / 60.0);
        app.step(clock.now());
        EXPECT_EQ(app.end_frame(), frame == 120) << frame;
    }
    EXPECT_TRUE(app.screenshot.requested());
    // The window must stay open until the picture has arrived, as it is written only then.
    EXPECT_FALSE(app.close_requested());

    const RgbaImage picture{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
    app.screenshot_arrived(picture);
    ASSERT_EQ(fake.written.size(), 1u);
    EXPECT_EQ(fake.written[0].first, shot);
    EXPECT_EQ(fake.written[0].second, picture);
    EXPECT_TRUE(std::filesystem::is_directory(shot.parent_path()));
    EXPECT_TRUE(app.close_requested());

    // Neither the settings nor the received text were written.
    EXPECT_FALSE(std::filesystem::exists(fake.appdata.data() / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(fake.appdata.data() / "ricevuto-20240501.txt"));
}

TEST(WithoutScreenshot, NoPictureIsEverAsked) {
    FakePlatform fake;
    RttyApp app{fake.make()};
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(app.end_frame());
    // A picture nobody asked for is ignored: it is not written and does not close the window.
    app.screenshot_arrived(RgbaImage{});
    EXPECT_TRUE(fake.written.empty());
    EXPECT_FALSE(app.close_requested());
}

} // namespace
} // namespace telvik::test
