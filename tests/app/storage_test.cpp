#include "app_fixture.h"

#include "settings/qso_log.h"
#include "settings/settings.h"
#include "wav/read_wav.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace telvik::test {
namespace {

class Storage : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    std::optional<RttyApp> app{std::in_place, fake.make(), std::nullopt, clock.now()};

    static QsoEntry contact(const char *call) {
        QsoEntry e;
        e.call = call;
        return e;
    }
};

// A contact whose log cannot be written is no "saved" contact: the error shows, the entry stays
// in memory, and the next change writes the whole log.
TEST_F(Storage, ALogThatCannotBeWrittenIsReportedAndWrittenWholeLater) {
    const auto log_file = fake.appdata.data() / "log.json";
    std::filesystem::create_directories(log_file); // cannot be replaced by a file
    app->log_qso(contact("Q9ONE"));
    EXPECT_EQ(app->status.text(), "Registro non salvato: Is a directory");
    EXPECT_EQ(app->logbook.error(), app->status.text());
    ASSERT_EQ(app->logbook.entries().size(), 1u);

    std::filesystem::remove(log_file);
    app->log_qso(contact("Q9TWO"));
    EXPECT_EQ(app->status.text(), "QSO con Q9TWO salvato");
    EXPECT_FALSE(app->logbook.error());
    EXPECT_EQ(load_log(fake.appdata.data()), app->logbook.entries());

    // A deletion that cannot be written is reported too; at the end the log is tried once more.
    std::filesystem::remove(log_file);
    std::filesystem::create_directories(log_file);
    app->delete_qso(0);
    EXPECT_EQ(app->status.text(), "Registro non salvato: Is a directory");
    std::filesystem::remove(log_file);
    const auto kept = app->logbook.entries();
    app.reset();
    EXPECT_EQ(load_log(fake.appdata.data()), kept);
}

// An unreadable log that could not be moved aside is never written over.
TEST_F(Storage, AKeptLogIsNeverOverwritten) {
    app->logbook.keep_file("Permission denied");
    app->log_qso(contact("Q9ONE"));
    EXPECT_EQ(app->status.text(), "Registro non salvato: Permission denied");
    EXPECT_FALSE(std::filesystem::exists(fake.appdata.data() / "log.json"));
}

// Settings that could not be moved aside stay as they are on disk: changes are never saved
// over them.
TEST_F(Storage, AKeptSettingsFileIsNeverOverwritten) {
    app->settings_file_kept = true;
    app->settings.my_call = "Q9NEW";
    run_frames(*app, clock, 5, 1.0);
    EXPECT_FALSE(std::filesystem::exists(fake.appdata.data() / "settings.json"));
    app->settings_file_kept = false;
    run_frames(*app, clock, 5, 1.0);
    EXPECT_EQ(load_settings(fake.appdata.data()).my_call, "Q9NEW");
}

// A file too long to hold is refused with a message; nothing else changes.
TEST_F(Storage, AHugeWavFileIsRefused) {
    const auto path = fake.appdata.root() / "huge.wav";
    {
        std::ofstream out(path, std::ios::binary);
        const unsigned char header[44] = {
            'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
            ' ', 16,  0,   0,   0,    1,    0,    1,    0,   0x11, 0x2B, 0,    0,    0x22, 0x56,
            0,   0,   2,   0,   16,   0,    'd',  'a',  't', 'a',  0xF0, 0xFF, 0xFF, 0xFF};
        out.write(reinterpret_cast<const char *>(header), sizeof header);
    }
    ASSERT_EQ(::truncate(path.c_str(), 0xFFFFFFF8), 0); // sparse: 4 GB of valid silence
    fake.answers.push_back(path);
    app->open_file();
    EXPECT_EQ(app->status.text(),
              "Impossibile aprire il file: file troppo lungo: 54.1 ore di audio (al massimo 4)");
    EXPECT_EQ(app->source.kind(), Source::Soundcard);
    EXPECT_TRUE(app->source.file_samples() == 0);
}

// Opening the settings window looks for the devices again; a capture stream that could not be
// opened (the sound server was down) is opened once the library has started again.
TEST_F(Storage, DeviceListsAreRefreshedAndTheCardReopened) {
    int refreshes = 0;
    bool stream_open = false;
    fake.open_error = "Illegal combination of I/O devices";
    app.reset();
    Platform p = fake.make();
    p.refresh_audio = [&] {
        ++refreshes;
        return !stream_open;
    };
    app.emplace(std::move(p), std::nullopt, clock.now());
    EXPECT_FALSE(app->source.has_input());
    fake.open_error.reset(); // the server is back

    app->settings_window_open(true);
    run_frames(*app, clock, 3);
    EXPECT_EQ(refreshes, 1); // once, when the window opens
    EXPECT_TRUE(app->source.has_input());
    EXPECT_FALSE(app->status.audio_error());

    // With a stream open, only "Aggiorna" may close it so the library can start again.
    stream_open = true;
    app->settings_window_open(false);
    run_frames(*app, clock, 1);
    app->settings_window_open(true);
    run_frames(*app, clock, 1);
    EXPECT_EQ(refreshes, 2);
    const std::size_t opens = fake.opened_devices.size();
    stream_open = false;
    app->refresh_audio_devices(true);
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(fake.opened_devices.size(), opens + 1);
    EXPECT_TRUE(app->source.has_input());
}

TEST(SubstituteNote, NamesTheStandInDeviceOnly) {
    EXPECT_EQ(substitute_note("Ingresso", std::string("USB Audio CODEC: - (hw:2,0)"),
                              "USB Audio CODEC: - (hw:1,0)"),
              "Ingresso: «USB Audio CODEC: - (hw:2,0)» non c'è, aperto «USB Audio CODEC: - "
              "(hw:1,0)»");
    EXPECT_EQ(substitute_note("Uscita", std::string("pulse"), "pulse"), std::nullopt);
    EXPECT_EQ(substitute_note("Uscita", std::nullopt, "default"), std::nullopt);
}

} // namespace
} // namespace telvik::test
