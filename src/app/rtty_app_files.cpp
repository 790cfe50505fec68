// The operations that touch files and devices: the log, the File menu (recording, loading a
// file to play, saving the text, exporting the log), the output device.
#include "app/rtty_app.h"

#include "app/contest.h"
#include "dsp/sample_rate.h"
#include "settings/cabrillo.h"
#include "settings/safe_file.h"
#include "text/utf8.h"
#include "text/words.h"
#include "wav/read_wav.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

namespace telvik {

namespace {

// An export replaces the chosen file only once the whole new text is on the disk: a full disk
// or a lost device leaves the old file as it was and no partial one. The error names the file.
std::expected<void, std::string> write_export(const std::filesystem::path &path,
                                              std::string_view text) {
    if (auto written = write_file_atomically(path, text); !written)
        return std::unexpected(fmt::format("{}: {}", path.string(), written.error()));
    return {};
}

} // namespace

std::optional<std::filesystem::path> RttyApp::ask(const FileDialogRunner &dialog, FileDialog what) {
    if (!dialog)
        return std::nullopt; // no dialog here: as if cancelled
    // Building the dialog holds the window up before the core steps again.
    transmit.fill_ahead();
    return dialog(what);
}

std::optional<QsoEntry> qso_entry(const QsoEntry &qso, double dial_khz,
                                  std::chrono::system_clock::time_point utc) {
    const std::string_view call = trim_white(qso.call);
    if (call.empty())
        return std::nullopt;
    const std::tm t = fmt::gmtime(std::chrono::system_clock::to_time_t(utc));
    QsoEntry e = qso;
    e.call = upper_case(call);
    e.date = fmt::format("{:%Y-%m-%d}", t);
    e.time = fmt::format("{:%H:%M}", t);
    e.freq_khz = dial_khz;
    return e;
}

void RttyApp::save_qso() {
    const std::optional<QsoEntry> entry =
        qso_entry(logbook.row(), settings.dial_khz, clock.now().utc);
    if (!entry) {
        status.say("Scrivi il nominativo prima di salvare");
        return;
    }
    log_qso(*entry);
}

void RttyApp::output_device_changed() {
    transmit.drop_output();
}

void RttyApp::toggle_record() {
    if (const std::optional<double> seconds = source.stop_recording()) {
        status.say(fmt::format("Registrazione salvata ({:.0f} s)", *seconds));
        return;
    }
    const std::tm utc = fmt::gmtime(std::chrono::system_clock::to_time_t(clock.now().utc));
    const auto path =
        ask(platform.save_dialog, {"WAV", "wav", fmt::format("rtty-{:%Y%m%d-%H%M}.wav", utc)});
    if (!path)
        return;
    auto created = WavWriter::create(*path);
    if (!created) {
        status.say(fmt::format("Impossibile registrare: {}", created.error()));
        return;
    }
    source.start_recording(std::move(*created));
}

void RttyApp::open_file() {
    const auto path = ask(platform.open_dialog, {"Registrazione WAV", "wav", ""});
    if (!path)
        return;
    // Whatever the file, running out of memory must not end the program (with PTT keyed, if a
    // transmission runs): it is one more reason the file cannot be opened.
    std::expected<std::vector<float>, std::string> samples;
    try {
        samples = read_wav(*path, WAV_MAX_SECONDS);
    } catch (const std::bad_alloc &) {
        samples = std::unexpected(std::string(WAV_NO_MEMORY));
    }
    if (!samples) {
        status.say(fmt::format("Impossibile aprire il file: {}", samples.error()));
        return;
    }
    // File names are bytes here; show them as UTF-8, bad bytes replaced.
    source.load_file(utf8_encode(utf8_decode(path->filename().native())), std::move(*samples));
    select_source(Source::File);
    received.info(fmt::format("Riproduzione del file {}", source.file_name()));
}

void RttyApp::save_text() {
    const auto path = ask(platform.save_dialog, {"Testo", "txt", "ricevuto.txt"});
    if (!path)
        return;
    std::string text;
    for (const Line &line : received.lines()) {
        for (const auto &run : line.runs)
            text += run.second;
        text += '\n';
    }
    if (auto written = write_export(*path, text); !written)
        status.say(fmt::format("Errore: {}", written.error()));
}

void RttyApp::export_adif() {
    const auto path = ask(platform.save_dialog, {"ADIF", "adi", "registro.adi"});
    if (!path)
        return;
    if (auto written = write_export(*path, adif(logbook.entries())); !written)
        status.say(fmt::format("Errore: {}", written.error()));
    else
        status.say(fmt::format("Esportati {} QSO in ADIF", logbook.entries().size()));
}

void RttyApp::export_cabrillo() {
    const std::string contest = contest_name(settings);
    if (contest.empty()) {
        status.say("Per il Cabrillo scegli il contest in Impostazioni → Contest");
        return;
    }
    // A log sent under the placeholder callsign would be credited to nobody.
    if (!cabrillo_call_set(settings.my_call)) {
        status.say("Impossibile esportare il Cabrillo senza il tuo nominativo: scrivilo in "
                   "Impostazioni → Generale");
        return;
    }
    std::size_t count = 0;
    for (const QsoEntry &e : logbook.entries())
        count += e.contest == contest ? 1 : 0;
    // Organisers ask for the log under the station's callsign (a "/" cannot be in a name).
    std::string name(trim_white(settings.my_call));
    for (char &c : name)
        if (c == '/' || c == '\\')
            c = '-';
    const auto path = ask(platform.save_dialog, {"Cabrillo", "log", name + ".log"});
    if (!path)
        return;
    if (auto written =
            write_export(*path, cabrillo(logbook.entries(), contest, trim_white(settings.my_call)));
        !written)
        status.say(fmt::format("Errore: {}", written.error()));
    else
        status.say(fmt::format("Esportati {} QSO in Cabrillo", count));
}

} // namespace telvik
