#pragma once

#include "app/contest.h"
#include "app/frame_clock.h"
#include "app/frame_time.h"
#include "app/logbook.h"
#include "app/platform.h"
#include "app/received_text.h"
#include "app/rig_control.h"
#include "app/sample_source.h"
#include "app/screenshot_run.h"
#include "app/skim_service.h"
#include "app/status_line.h"
#include "app/transmission.h"
#include "app/transmit_control.h"
#include "app/udp_sender.h"
#include "dsp/demod_settings.h"
#include "dsp/sample_rate.h"
#include "ptt/ptt.h"
#include "receive/receiver.h"
#include "settings/qso_log.h"
#include "settings/settings.h"
#include "spectrum/waterfall.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvik {

inline constexpr std::size_t SCOPE_POINTS = 1100;
inline constexpr std::size_t MAX_BLOCK = 2048;
// Squelch-closed samples after which the next signal gets a fresh time stamp (two seconds).
inline constexpr std::uint64_t QUIET_LIMIT = 2 * SAMPLE_HZ;
inline constexpr std::size_t SCREENSHOT_DEMO_SAMPLES = 9 * SAMPLE_HZ;
inline constexpr std::uint32_t SCREENSHOT_FRAMES = 120;
// The range of the dial frequency written into the log.
inline constexpr double DIAL_MIN_KHZ = 1800.0, DIAL_MAX_KHZ = 148000.0;
inline constexpr std::string_view WELCOME =
    "Telvik pronto. Sintonizza un segnale RTTY o premi «Demo» per provare.";

// The application: owns every piece of state and does all of a frame's work except drawing.
// The window drives one frame as:
//   app.step(FrameTime::now());            // time, settings, transmit, receive, autosave
//   keys and drawing from `app`
//   if (app.end_frame()) ask for a picture of the window;
//   when the picture arrives: app.screenshot_arrived(picture);
//   if (app.close_requested()) close the window.
class RttyApp {
public:
    // Start-up. With a screenshot path: default settings, empty log, no sound card, and nine
    // seconds of demonstration decoded before the first frame.
    explicit RttyApp(Platform platform, std::optional<std::filesystem::path> screenshot = {},
                     FrameTime now = FrameTime::now());
    RttyApp(const RttyApp &) = delete;
    RttyApp &operator=(const RttyApp &) = delete;
    ~RttyApp();

    // The core half of a frame: everything before keys and drawing.
    void step(const FrameTime &now);
    // After drawing: counts the frame; true exactly once, when the screenshot should be taken.
    bool end_frame();
    // Writes the screenshot (failures ignored) and asks for the window to close.
    void screenshot_arrived(const RgbaImage &picture);

    // The receive pipeline for one block of samples at SAMPLE_HZ.
    void process_block(std::span<const float> block);
    // Decoded characters into the text pane (words, lines, autosave).
    void show_received(std::u32string_view decoded, std::string &text);
    // What the receiver hears ends here (a transmission starts, a loop-back test or a file
    // ends, the source changes): the characters it still decides late are shown now.
    void flush_received();

    void run_samples_demo(std::size_t n);
    void select_source(Source next);
    void autosave_line();
    void open_input();
    // Makes the sound devices current: plugged in since, or back after the sound server
    // restarted. With `close_streams` (the operator asked, and no transmission runs) the open
    // streams are closed first so the sound library can start again; the capture stream is then
    // opened again on the chosen device. Without it the library starts again only when no stream
    // is open, and a capture stream that could not be opened is tried again.
    void refresh_audio_devices(bool close_streams);
    void end_word(std::string_view completed);

    // Transmission. Failures show in `status` (the sound card's in its audio error); PTT goes
    // on only once everything else has succeeded, and every way out switches it off. The route
    // is taken from the settings here and held until the end.
    void start_tx();
    // Ends at once: what is queued is dropped.
    void stop_tx();
    bool transmitting() const { return transmit.transmitting(); }
    // Sends the transmit box (starting a transmission if needed); blank text is discarded.
    void send_text();
    // Shows a character that has gone out as transmitted text.
    void echo_tx(char32_t c);

    // Expands macro `index` and sends it, or appends it to the transmit box when no
    // transmission runs (or can start).
    void run_macro(std::size_t index);

    // Rig control. Connecting uses `settings.rig` (none: the link is closed); the link then
    // retries by itself until disconnected. While connected, each new reading of the radio
    // becomes `settings.dial_khz`, unless the operator is typing one (`rig.dial_editing()`).
    void connect_rig();
    void disconnect_rig();
    // The operator has set the dial: kept in the settings, and the radio tuned there when
    // connected (a later reading then confirms it).
    void tune_rig(double khz);
    bool rig_connected() const { return rig.connected(); }

    // The window says in every frame whether its settings window is open: opening it shows the
    // devices there are now.
    void settings_window_open(bool open);
    // A transmission could not start for a setting: the settings window should open. True once
    // per request.
    bool take_settings_request() { return std::exchange(settings_request_, false); }
    // The window's search button: the signal search over the latest spectrum tunes the
    // receiver when it finds one; the status line gives its report either way.
    void find_signal();

    // The window should close at the end of this frame.
    void request_close() { close_requested_ = true; }
    bool close_requested() const { return close_requested_; }

    // Saving a contact appends it to `logbook` and writes the log (a failed write also shows in
    // `status`). In a contest the entry takes the contest's name and the exchanges (the sent
    // one from the exchange to send when left empty) and the serial number advances; outside
    // one it carries no contest fields. It is then handed to the operator's logger when that is
    // on, and the QSO row starts afresh. Saving the QSO row takes it as it is (a blank callsign
    // only says so in `status`).
    void save_qso();
    void log_qso(QsoEntry entry);
    void delete_qso(std::size_t index); // an index past the end does nothing
    // The callsign is already in the log on the dial's band (in this contest, when in one).
    bool is_dupe(std::string_view call) const;
    // A double click on the word at bytes [begin, end) of a line of the text: a callsign goes
    // into the QSO row; in a contest, a word after a callsign of the line goes into the row's
    // received exchange. Anything else does nothing.
    void pick_word(std::string_view line, std::size_t begin, std::size_t end);

    // The output device setting changed: the next audio transmission opens the new one.
    void output_device_changed();

    // Files, each through a file dialog; a cancelled dialog does nothing.
    void toggle_record();
    void open_file();
    void save_text();
    void export_adif();
    void export_cabrillo();

    // Settings
    Settings settings;
    std::string saved_settings_json;

    // Receive chain: demodulator, spectrum, AFC and signal search, applied from the settings
    // at every frame
    Receiver receiver;
    // The skimmer beside it (every station of the passband) and its spot server.
    SkimService skim;
    std::deque<std::pair<float, float>> scope;
    float scope_peak = 0.1f;
    bool rx_active = false;
    std::uint64_t quiet_samples = 0;
    std::string word;
    ReceivedText received; // the text pane
    WaterfallImage waterfall_image;

    // The sound card, the demonstration, file playback and the recorder.
    SampleSource source;

    // Rig control: declared before the transmission, whose PTT by command refers to its link.
    RigControl rig;

    // The transmit box, the transmission and its PTT, the playback stream.
    TransmitControl transmit;

    // Log and heard callsigns
    Logbook logbook;
    bool settings_file_kept = false; // the settings file could not be moved aside: never written
    std::vector<std::string> calls;

    // Screen state and housekeeping
    StatusLine status;
    ScreenshotRun screenshot;
    std::chrono::steady_clock::time_point last_settings_check;
    std::string rx_filter;
    std::optional<Texture> waterfall_texture;
    // Move whenever something the window shows changes outside its own drawing. A window that
    // draws only on change watches them. shown_changes: text in the pane, the log and the QSO
    // row, the status or sound-card message, the transmission and its queue, the clock's second
    // and the like, the sum of what the parts count; picture_changes: only pictures and meters
    // (a received waterfall row, with the scope and the level bars that follow the rows).
    std::uint64_t shown_changes() const {
        return clock.changes() + status.changes() + received.changes() + logbook.changes() +
               rig.changes() + skim.changes() + source.changes() + transmit.changes();
    }
    std::uint64_t picture_changes = 0;

    Platform platform;
    FrameClock clock; // the time of the frame being worked on

private:
    // A file dialog's answer; none when cancelled or when there is no dialog.
    std::optional<std::filesystem::path> ask(const FileDialogRunner &dialog, FileDialog what);
    // Transmit pump: moves characters to the outputs and may end the transmission. In the
    // loop-back test (`looped` set true) it returns the frame's samples for the receiver, also
    // when the transmission ended in this frame.
    std::vector<float> pump_tx(double step_s, bool &looped);
    // Ends the transmission; a PTT that stays on is kept for retrying.
    void end_tx();
    void enqueue_tx(std::string_view utf8);
    void feed(std::span<const float> samples);
    void poll_rig();
    bool close_requested_ = false;
    bool settings_window_was_open_ = false; // as the window said in the last frame
    bool settings_request_ = false;
};

// The log entry for the contact being prepared, saved at `utc` on `dial_khz`; none when its
// callsign is blank.
std::optional<QsoEntry> qso_entry(const QsoEntry &qso, double dial_khz,
                                  std::chrono::system_clock::time_point utc);

} // namespace telvik
