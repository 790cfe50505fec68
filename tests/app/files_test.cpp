/*
 * Drives the program's file features end to end: recording, WAV playback, and saving the received
 * text, the ADIF log and the Cabrillo log. A fake platform answers the file dialogs from a queue
 * and logs each call, so a test queues a path first, triggers the action, then looks at the status
 * line, the program's state and the bytes on disk. Time moves only with the fake clock, which
 * makes the number of samples per frame exact. The last test repeats the three text exports while
 * writes are made to fail.
 */
#include "app/ui/logic/control_panel_texts.h"
#include "app_fixture.h"
#include "support/write_faults.h"

#include "app/receive_pipeline.h"
#include "settings/cabrillo.h"
#include "settings/qso_log.h"
#include "wav/read_wav.h"
#include "wav/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace telvik::test {
namespace {

// The order of the members matters: app is built from fake and clock, so it must be declared after
// them, and it is then destroyed before them.
class Files : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock; // 2024-05-01 14:05:00 UTC
    RttyApp app{fake.make(), std::nullopt, clock.now()};

    std::filesystem::path path(std::string_view name) const { return fake.appdata.root() / name; }
    void answer(std::optional<std::filesystem::path> p) { fake.answers.push_back(std::move(p)); }
    // With no dialog yet, a default call is returned, so a comparison fails in the test instead of
    // calling back() on an empty list.
    FakePlatform::DialogCall last_dialog() const {
        return fake.dialogs.empty() ? FakePlatform::DialogCall{} : fake.dialogs.back();
    }
    void frames(int n, double dt = 0.1) { run_frames(app, clock, n, dt); }
};

// Samples a test file holds: a ramp, distinct from sample to sample at 16 bits.
std::vector<float> ramp(std::size_t n, float offset = 0.0f) {
    std::vector<float> out(n);
    // The values climb from 0 to 0.4995 in steps of 0.0005, then start again every 1000 samples.
    // With an offset of -0.5 they are all negative, so samples of two files cannot be mistaken for
    // each other.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = offset + static_cast<float>(i % 1000) / 2000.0f;
    return out;
}

void write_wav(const std::filesystem::path &p, std::span<const float> samples) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    auto w = WavWriter::create(p);
    ASSERT_TRUE(w) << w.error();
    w->write(samples);
    std::move(*w).finish();
}

// No answer is queued here, and the fake platform treats that as a cancelled dialog. The status
// set first would show any message written afterwards.
TEST_F(Files, CancelledDialogsChangeNothing) {
    app.status.say("prima");
    const auto lines = app.received.lines();
    app.toggle_record();
    app.open_file();
    app.save_text();
    app.export_adif();
    EXPECT_EQ(fake.dialogs.size(), 4u);
    EXPECT_FALSE(app.source.recorder());
    EXPECT_EQ(app.source.kind(), Source::Soundcard);
    EXPECT_EQ(app.status.text(), "prima");
    EXPECT_EQ(app.received.lines(), lines);
    for (const auto &entry : std::filesystem::directory_iterator(fake.appdata.root()))
        EXPECT_EQ(entry.path().filename(), "Telvik"); // nothing written but the data folder
}

TEST_F(Files, RecordingHoldsTheDemonstrationAsHeard) {
    answer(path("demo.wav"));
    const std::string status = app.status.text();
    app.toggle_record();
    EXPECT_EQ(last_dialog(),
              (FakePlatform::DialogCall{true, {"WAV", "wav", "rtty-20240501-1405.wav"}}));
    ASSERT_TRUE(app.source.recorder());
    EXPECT_EQ(app.status.text(), status); // recording starts without a message
    app.select_source(Source::Demo);
    // The source gives 1102 samples per frame of 0.1 s: at 11025 Hz that is 1102.5, and the half
    // sample is not carried over. Forty frames make 44080 samples, or 3.998 s, reported as 4 s.
    frames(40); // four seconds
    // Taken before the recording stops, with no frame in between, so the count and the file cover
    // the same samples.
    const auto heard = app.receiver.char_count();
    app.toggle_record();
    EXPECT_FALSE(app.source.recorder());
    EXPECT_EQ(app.status.text(), "Registrazione salvata (4 s)");

    const auto samples = read_wav(path("demo.wav"));
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_EQ(samples->size(), 40u * 1102u);
    // The signal with its noise: a receiver decodes from it what the program decoded.
    ReceivePipeline rx(DemodSettings{});
    std::string text;
    rx.feed(*samples, text);
    // The shown text is joined below from separate lines without separators, so the line feeds
    // must go from this side too.
    std::erase(text, '\n');
    std::string shown;
    for (const Line &line : app.received.lines())
        shown += line_text(line, Kind::Rx);
    EXPECT_EQ(text, shown);
    EXPECT_NE(text.find("RYRYRY"), std::string::npos) << text;
    EXPECT_EQ(rx.receiver.char_count(), heard);
    // The mean of the squared samples; the initial 0.0 makes the sum run in double rather than
    // float. A sine of amplitude 0.35 alone has a root mean square of about 0.247, so the limit of
    // 0.2 fails for silence or a much weaker signal.
    const double power =
        std::inner_product(samples->begin(), samples->end(), samples->begin(), 0.0) /
        static_cast<double>(samples->size());
    EXPECT_GT(std::sqrt(power), 0.2); // 0.35 x (tone + 0.25 noise)
}

TEST_F(Files, RecordingStartedAndStoppedAtOnceIsAnEmptyFile) {
    answer(path("empty.wav"));
    app.toggle_record();
    // No frame runs between the two calls, so not one sample reaches the recorder, yet the file
    // must still be finished with a valid header.
    app.toggle_record();
    EXPECT_EQ(app.status.text(), "Registrazione salvata (0 s)");
    const auto bytes = read_file(path("empty.wav"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), WAV_HEADER_BYTES);
    const auto h = header(0);
    EXPECT_EQ(*bytes, std::string(h.begin(), h.end()));
}

TEST_F(Files, RecordingThatCannotBeCreatedSaysSo) {
    // The parent folders do not exist, so creating the file fails and no recorder may be left
    // behind. Only the start of the message is compared, as the rest is the reason for the error.
    answer(path("missing/folder/x.wav"));
    app.toggle_record();
    EXPECT_FALSE(app.source.recorder());
    EXPECT_TRUE(app.status.text().starts_with("Impossibile registrare: ")) << app.status.text();
}

TEST_F(Files, PlaybackAtBothSpeedsAndFromTheStart) {
    const auto first = ramp(5000), second = ramp(4000, -0.5f);
    write_wav(path("uno.wav"), first);
    write_wav(path("due.wav"), second);
    // What the receiver is fed goes to a recording as well: that shows what was played.
    answer(path("heard.wav"));
    // Recording starts before any file is opened and runs on through both, so heard.wav collects
    // each stretch that was played, in order.
    app.toggle_record();

    answer(path("uno.wav"));
    app.open_file();
    EXPECT_EQ(last_dialog(), (FakePlatform::DialogCall{false, {"Registrazione WAV", "wav", ""}}));
    EXPECT_EQ(app.source.file_name(), "uno.wav");
    EXPECT_EQ(app.source.kind(), Source::File);
    // The notice is the last line but one, because another line follows it in the received text.
    EXPECT_EQ(line_text(app.received.lines()[app.received.lines().size() - 2]),
              "Riproduzione del file uno.wav");
    frames(1, 0.1); // 1102 samples
    app.source.set_fast_play(true);
    // Fast play runs at eight times the speed: 0.02 s x 8 x 11025 Hz = 1764 samples. With the 1102
    // before, the position is 2866, still short of the 5000 in the file, so the next file
    // interrupts this one.
    frames(1, 0.02); // 1764 samples
    EXPECT_EQ(app.source.play_position(), 2866u);

    // A second file replaces the first and starts from its beginning.
    answer(path("due.wav"));
    app.open_file();
    EXPECT_EQ(app.source.play_position(), 0u);
    // Fast play stays on across the change of file. The frame has room for 8820 samples but the
    // file holds 4000, so playback stops at its end; the next frame must neither repeat it nor add
    // silence to the recording.
    frames(1, 0.1);     // eight times: the whole file
    frames(1, 0.1);     // nothing more
    app.source.seek(0); // "Da capo"
    app.source.set_fast_play(false);
    frames(1, 0.05); // 551 samples
    app.toggle_record();

    const auto heard = read_wav(path("heard.wav"));
    ASSERT_TRUE(heard);
    // The expected recording is 2866 samples of the first file, all 4000 of the second, then its
    // first 551 again after the seek: 7417 in all.
    std::vector<float> expected(first.begin(), first.begin() + 2866);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), second.begin(), second.begin() + 551);
    ASSERT_EQ(heard->size(), expected.size());
    // One 16-bit step is about 0.00003, so the tolerance covers rounding in both files, while a
    // shift by one sample changes the ramp by 0.0005 and fails.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR((*heard)[i], expected[i], 1e-4) << i; // 16 bits, twice
}

TEST_F(Files, UnreadableFileKeepsWhatWasLoaded) {
    write_wav(path("buono.wav"), ramp(100));
    answer(path("buono.wav"));
    app.open_file();
    // Leaving the file source first makes it visible that a failed open neither switches to File
    // nor drops the 100 samples already loaded.
    app.select_source(Source::Demo);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program opens the file.
    std::ofstream(path("rotto.wav")) << "not a wav file at all, sorry";
    answer(path("rotto.wav"));
    app.open_file();
    EXPECT_EQ(app.status.text(), "Impossibile aprire il file: non è un file WAV");
    EXPECT_EQ(app.source.file_name(), "buono.wav");
    EXPECT_EQ(app.source.file_samples(), 100u);
    EXPECT_EQ(app.source.kind(), Source::Demo);

    // A name that is not UTF-8 is shown with its bad byte replaced.
    write_wav(path("nome\xff.wav"), ramp(10));
    answer(path("nome\xff.wav"));
    app.open_file();
    // The three bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. A hex escape takes
    // in every hex digit that follows, so the full stop after it is what ends it here.
    EXPECT_EQ(app.source.file_name(), "nome\xEF\xBF\xBD.wav");
}

TEST_F(Files, FileLoadedWhileTransmittingIsHeardAfterwards) {
    app.transmit.set_loopback(true);
    app.start_tx();
    write_wav(path("uno.wav"), ramp(3000));
    answer(path("uno.wav"));
    app.open_file();
    EXPECT_EQ(app.source.kind(), Source::File);
    // Opening the file selects it at once, but while transmitting the frames must not use it up:
    // the position stays at 0, and the first frame after the stop plays from the beginning.
    frames(2);
    EXPECT_EQ(app.source.play_position(), 0u);
    app.stop_tx();
    frames(1);
    EXPECT_EQ(app.source.play_position(), 1102u);
}

TEST_F(Files, SavedTextIsEveryLineWithALineFeed) {
    answer(path("ricevuto.txt"));
    app.save_text();
    EXPECT_EQ(last_dialog(), (FakePlatform::DialogCall{true, {"Testo", "txt", "ricevuto.txt"}}));
    // Two line feeds, because the received text holds the welcome line and an empty line after it,
    // and each one is ended.
    EXPECT_EQ(read_file(path("ricevuto.txt")), std::string(WELCOME) + "\n\n");

    app.received.push_text(Kind::Rx, "CQ ");
    app.received.push_text(Kind::Tx, "DE Q1ABC");
    answer(path("ricevuto.txt")); // replaced
    app.save_text();
    // Received and sent text pushed in turn share one line. The leading line feed in the expected
    // ending proves that the line starts with CQ.
    EXPECT_TRUE(read_file(path("ricevuto.txt"))->ends_with("\nCQ DE Q1ABC\n"));

    // A failure is reported as the ADIF export reports it.
    answer(path("missing/ricevuto.txt"));
    app.save_text();
    EXPECT_EQ(app.status.text(),
              "Errore: " + path("missing/ricevuto.txt").string() + ": No such file or directory");
}

TEST_F(Files, AdifExportReportsTheCount) {
    answer(path("registro.adi"));
    app.export_adif();
    EXPECT_EQ(last_dialog(), (FakePlatform::DialogCall{true, {"ADIF", "adi", "registro.adi"}}));
    EXPECT_EQ(app.status.text(), "Esportati 0 QSO in ADIF");
    // The expected text comes from adif() itself, so this test covers what reaches the disk and
    // the count, not the ADIF format.
    EXPECT_EQ(read_file(path("registro.adi")), adif({}));

    QsoEntry a, b;
    a.date = b.date = "2024-05-01";
    a.time = "14:05";
    a.call = "Q9XYZ";
    a.freq_khz = 14085.0;
    b.time = "14:20";
    b.call = "Q8ABC";
    app.logbook.replace({a, b});
    answer(path("registro.adi"));
    app.export_adif();
    EXPECT_EQ(app.status.text(), "Esportati 2 QSO in ADIF");
    EXPECT_EQ(read_file(path("registro.adi")), adif(app.logbook.entries()));

    answer(path("missing/registro.adi"));
    app.export_adif();
    EXPECT_EQ(app.status.text(),
              "Errore: " + path("missing/registro.adi").string() + ": No such file or directory");
}

TEST_F(Files, CabrilloExportOfTheCurrentContest) {
    app.export_cabrillo(); // not in a contest: no dialog, a hint where to choose one
    EXPECT_TRUE(fake.dialogs.empty());
    EXPECT_EQ(app.status.text(), "Per il Cabrillo scegli il contest in Impostazioni → Contest");

    QsoEntry a, b;
    a.date = b.date = "2024-05-01";
    a.time = b.time = "14:05";
    a.call = "Q9XYZ";
    b.call = "Q8ABC";
    a.freq_khz = b.freq_khz = 14085.0;
    // Only the first entry belongs to the contest. The second stays in the log but must not be
    // counted, hence one exported QSO below.
    a.contest = "CQ-WPX-RTTY";
    app.logbook.replace({a, b});
    app.settings.contest = "CQ-WPX-RTTY";
    // Under the placeholder callsign (the default) or none the log would be nobody's.
    for (const char *call : {"N0CALL", " "}) {
        // The contest is set by now, so the refusal comes from the callsign alone. It must come
        // before the dialog, so that nobody is asked for a file name in vain.
        app.settings.my_call = call;
        app.export_cabrillo();
        EXPECT_TRUE(fake.dialogs.empty());
        EXPECT_EQ(app.status.text(), "Impossibile esportare il Cabrillo senza il tuo nominativo: "
                                     "scrivilo in Impostazioni → Generale");
    }
    app.settings.my_call = "Q9ME/P";
    answer(path("wpx.log"));
    app.export_cabrillo();
    // The slash of Q9ME/P becomes a hyphen in the suggested name, since a slash would separate
    // folders; the log itself is still built with the callsign as typed.
    EXPECT_EQ(last_dialog(), (FakePlatform::DialogCall{true, {"Cabrillo", "log", "Q9ME-P.log"}}));
    EXPECT_EQ(app.status.text(), "Esportati 1 QSO in Cabrillo");
    EXPECT_EQ(read_file(path("wpx.log")),
              cabrillo(app.logbook.entries(), "CQ-WPX-RTTY", app.settings.my_call));

    answer(path("missing/wpx.log"));
    app.export_cabrillo();
    EXPECT_EQ(app.status.text(),
              "Errore: " + path("missing/wpx.log").string() + ": No such file or directory");
}

// Every export over a full disk, over an old file and to a new name: the error is shown, the
// old file is as it was, and nothing of the new one is left behind.
TEST_F(Files, FailedExportsKeepTheOldFileAndLeaveNoPart) {
    QsoEntry a;
    a.date = "2024-05-01";
    a.time = "14:05";
    a.call = "Q9XYZ";
    a.freq_khz = 14085.0;
    a.contest = "CQ-WPX-RTTY";
    app.logbook.replace(std::vector<QsoEntry>(40, a)); // longer than the old file
    app.settings.contest = "CQ-WPX-RTTY";
    app.settings.my_call = "Q9ME";
    struct Export {
        const char *name;
        // A pointer to member lets one loop run all three exports, which share the same signature.
        void (RttyApp::*run)();
    };
    const Export exports[] = {
        {"ricevuto.txt", &RttyApp::save_text},
        {"registro.adi", &RttyApp::export_adif},
        {"Q9ME.log", &RttyApp::export_cabrillo},
    };
    const std::string old(711, 'o');
    const std::filesystem::path dir = path("exports");
    int ran = 0;
    for (const auto fault : {WriteFault::FullDisk, WriteFault::FileSizeLimit}) {
        for (const Export &e : exports) {
            for (const bool over_old : {true, false}) {
                SCOPED_TRACE(std::string(fault_name(fault)) + " " + e.name +
                             (over_old ? " over the old file" : " to a new name"));
                // Each combination starts from an empty folder, so a leftover of one export cannot
                // be blamed on the next.
                std::filesystem::remove_all(dir);
                std::filesystem::create_directories(dir);
                const std::filesystem::path target = dir / e.name;
                const auto prepare = [&] {
                    if (over_old)
                        std::ofstream(target, std::ios::binary) << old;
                };
                // The body collects what went wrong as text instead of using EXPECT, and the
                // result is judged only after with_write_fault has returned.
                const auto problems = with_write_fault(fault, dir, prepare, [&] {
                    std::string wrong;
                    answer(target);
                    (app.*e.run)();
                    // Named, and shown in the error colour.
                    if (!app.status.text().starts_with("Errore: " + target.string() + ": ") ||
                        !ui::status_is_failure(app.status.text()))
                        wrong += "status: " + app.status.text() + "\n";
                    const auto now = read_file(target);
                    // A missing file reads as an empty optional, which differs from the old text,
                    // so deleting the old file counts as a failure just as changing it does.
                    if (over_old ? now != old : now.has_value())
                        wrong += "the target is now: " + now.value_or("(missing)").substr(0, 80);
                    for (const auto &entry : std::filesystem::directory_iterator(dir))
                        if (entry.path() != target && entry.path().filename() != ".filler")
                            wrong += "left behind: " + entry.path().string() + "\n";
                    return wrong;
                });
                if (!problems)
                    continue; // no namespaces here: the other fault still runs
                ++ran;
                EXPECT_EQ(*problems, "");
            }
        }
    }
    // One fault gives 3 exports x 2 targets = 6 runs, and both give 12. Without this check the
    // test would pass even if every combination had been skipped.
    EXPECT_GE(ran, 6); // the file-size limit runs everywhere
    std::filesystem::remove_all(dir);
    // What a good export says is a result, shown in grey.
    for (const Export &e : exports) {
        answer(path(e.name));
        (app.*e.run)();
        EXPECT_TRUE(app.status.text().empty() || !ui::status_is_failure(app.status.text()))
            << app.status.text();
    }

    // A device is written as it stands, never replaced by a plain file.
    answer("/dev/full");
    // On Linux every write to /dev/full fails with "No space left on device". Getting that error
    // shows that the device itself was written, and the check of its type shows that no file was
    // renamed over it.
    app.export_adif();
    EXPECT_EQ(app.status.text(), "Errore: /dev/full: No space left on device");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

} // namespace
} // namespace telvik::test
