#include "app/rtty_app.h"

#include "dsp/code_set.h"
#include "rig/hamlib_rig.h"
#include "settings/callsign.h"
#include "text/utf8.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>

namespace telvik {

namespace {

constexpr double MAX_STEP_S = 0.5;
constexpr std::chrono::duration<double> SETTINGS_CHECK_INTERVAL{3.0};

std::tm utc_tm(std::chrono::system_clock::time_point t) {
    return fmt::gmtime(std::chrono::system_clock::to_time_t(t));
}

} // namespace

RttyApp::RttyApp(Platform platform_in, std::optional<std::filesystem::path> screenshot_path,
                 FrameTime now)
    : receiver(DemodSettings{}), screenshot(std::move(screenshot_path), SCREENSHOT_FRAMES),
      platform(std::move(platform_in)), clock(now) {
    // A screenshot run shows the defaults and the demonstration: it leaves the data folder
    // alone and asks nothing of the sound library.
    if (screenshot.on()) {
        platform.storage.reset();
        platform.refresh_audio = nullptr;
    }
    std::string settings_notice;
    if (platform.storage)
        settings = platform.storage->load_settings(settings_notice, settings_file_kept);
    saved_settings_json = settings_compact_json(settings);
    // A model this Hamlib does not know loads as no rig, like any other faulty rig key.
    if (settings.rig.kind == RigKind::Model && !find_rig_model(settings.rig.model)) {
        settings.rig.kind = RigKind::None;
        settings.rig.model = 0;
    }
    receiver = Receiver(settings.demod, settings.receiver);

    last_settings_check = now.mono;

    std::string log_notice;
    logbook.load(platform.storage, log_notice);

    if (platform.apply_theme)
        platform.apply_theme(settings.dark);

    received.info(WELCOME);
    // A file that could not be read was moved aside; say where, once.
    if (!settings_notice.empty())
        received.info(settings_notice);
    if (!log_notice.empty())
        received.info(log_notice);

    if (!screenshot.on()) {
        open_input();
        if (settings.rig.kind != RigKind::None)
            connect_rig();
    } else {
        source.select(Source::Demo);
        run_samples_demo(SCREENSHOT_DEMO_SAMPLES);
        if (!calls.empty())
            logbook.edit_row().call = calls.back();
    }
    logbook.sync_contest_row(settings);
}

RttyApp::~RttyApp() {
    // A log that could not be written is tried once more: the contacts are lost otherwise.
    if (logbook.error())
        logbook.write();
}

void RttyApp::delete_qso(std::size_t index) {
    if (!logbook.erase(index))
        status.say(*logbook.error());
}

void RttyApp::step(const FrameTime &now) {
    const double step_s = clock.advance(now, MAX_STEP_S);

    receiver.configure(settings.demod, settings.receiver, settings.codeset, settings.uos);
    skim.configure(settings);
    skim.poll();

    poll_rig();

    // A transmission that ends in the pump still owns this frame's receive samples: the last
    // loop-back block reaches the receiver, and what the card heard while sending is dropped.
    transmit.retry_release();
    const bool pumped = transmitting();
    bool looped = false;
    std::vector<float> loop_samples;
    if (pumped)
        loop_samples = pump_tx(step_s, looped);

    if (pumped && looped) {
        source.add_loop_noise(loop_samples);
        feed(loop_samples);
        if (!transmitting())
            flush_received(); // the loop-back test is over: nothing follows its last characters
    } else if (pumped) {
        source.drop_captured(); // deaf while transmitting
    } else {
        bool file_ended = false;
        feed(source.take(step_s, settings.demo_noise, file_ended));
        if (file_ended)
            flush_received(); // nothing follows the file's last characters
    }

    logbook.poll_logger();
    logbook.sync_contest_row(settings);

    if (platform.storage && now.mono - last_settings_check > SETTINGS_CHECK_INTERVAL) {
        last_settings_check = now.mono;
        std::string json = settings_compact_json(settings);
        // A file that could not be moved aside is never written over.
        if (json != saved_settings_json && !settings_file_kept) {
            (void)platform.storage->save_settings(settings); // silent: the next change tries again
            saved_settings_json = std::move(json);
        }
    }
}

void RttyApp::settings_window_open(bool open) {
    // Opening the settings window shows the devices there are now.
    if (open && !settings_window_was_open_)
        refresh_audio_devices(false);
    settings_window_was_open_ = open;
}

void RttyApp::find_signal() {
    std::string report = status.text();
    receiver.find_signal(settings.demod, report);
    status.say(std::move(report));
}

bool RttyApp::end_frame() {
    return screenshot.frame_drawn();
}

void RttyApp::screenshot_arrived(const RgbaImage &picture) {
    if (screenshot.write(picture, platform.write_image))
        close_requested_ = true;
}

// Splits the samples into views of at most MAX_BLOCK without copying them. Each part paints its
// own waterfall rows before the next is processed.
void RttyApp::feed(std::span<const float> samples) {
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), MAX_BLOCK);
        process_block(samples.first(n));
        samples = samples.subspan(n);
    }
}

void RttyApp::process_block(std::span<const float> block) {
    // A recording holds exactly what the receiver is fed, whatever the source.
    source.record(block);
    std::u32string decoded;
    std::string text;
    for (const float x : block) {
        decoded.clear();
        const bool row = receiver.process(x, decoded);

        if (receiver.squelch_open()) {
            if (!rx_active && settings.timestamps) {
                received.close_line();
                received.push_text(Kind::Info,
                                   fmt::format("[{:%H:%M}Z] ", utc_tm(clock.now().utc)));
            }
            rx_active = true;
            quiet_samples = 0;
        } else if (++quiet_samples > QUIET_LIMIT) {
            rx_active = false;
        }

        // AFC follows the signal while receiving, and in the loop-back test.
        if (row && settings.demod.afc && (!transmitting() || transmit.looped())) {
            if (const auto mark = receiver.afc(settings.demod))
                settings.demod.mark = *mark;
        }

        const float a = receiver.mark_out(), b = receiver.space_out();
        float peak = scope_peak * 0.9995f;
        if (!std::isnan(a))
            peak = std::max(peak, std::fabs(a));
        if (!std::isnan(b))
            peak = std::max(peak, std::fabs(b));
        scope_peak = std::max(peak, 0.001f);
        if (scope.size() >= SCOPE_POINTS)
            scope.pop_front();
        scope.emplace_back(a, b);

        show_received(decoded, text);
    }

    skim.feed(block, settings, clock.now().utc);

    auto rows = receiver.spectrum.take_rows();
    if (!rows.empty()) {
        paint_rows(waterfall_image, rows,
                   receiver.spectrum.noise_floor - 6.0f + settings.waterfall_gain);
        ++picture_changes; // the scope and meters are drawn anew with each row too
    }
}

void RttyApp::flush_received() {
    std::u32string rest;
    std::string text;
    receiver.finish(rest);
    show_received(rest, text);
}

void RttyApp::show_received(std::u32string_view decoded, std::string &text) {
    const bool looped = transmit.looped();
    for (const char32_t c : decoded) {
        switch (c) {
        case U'\a':
        case U'\r':
            break;
        case U'\n':
            end_word(std::exchange(word, {}));
            if (settings.autosave_text)
                autosave_line();
            if (looped)
                received.end_loop_line(false);
            else
                received.push_line();
            break;
        case U' ':
            end_word(std::exchange(word, {}));
            looped ? received.push_loop_text(false, Kind::Rx, " ")
                   : received.push_text(Kind::Rx, " ");
            break;
        default:
            text.clear();
            utf8_append(text, c);
            word += text;
            looped ? received.push_loop_text(false, Kind::Rx, text)
                   : received.push_text(Kind::Rx, text);
            break;
        }
    }
}

void RttyApp::run_samples_demo(std::size_t n) {
    feed(source.demo_samples(n, settings.demo_noise));
}

void RttyApp::select_source(Source next) {
    if (next == source.kind())
        return;
    flush_received(); // what the old source brought is shown before the new one's
    source.select(next);
    if (next == Source::Soundcard && !source.has_input())
        open_input();
}

void RttyApp::autosave_line() {
    if (!platform.storage)
        return;
    std::string text;
    for (const auto &run : received.lines().back().runs)
        text += run.second;
    text += '\n';
    platform.storage->append_text(fmt::format("ricevuto-{:%Y%m%d}.txt", utc_tm(clock.now().utc)),
                                  text);
}

void RttyApp::open_input() {
    auto opened = source.open_input(platform.open_input, settings.input_device);
    if (!opened) {
        status.set_audio_error(fmt::format("Scheda audio non disponibile: {}", opened.error()));
        return;
    }
    status.say(std::move(*opened));
    status.set_audio_error(std::nullopt);
}

void RttyApp::refresh_audio_devices(bool close_streams) {
    if (!platform.refresh_audio)
        return;
    const bool had_input = source.has_input();
    if (close_streams && !transmitting()) {
        transmit.drop_output(); // the next transmission opens it again
        source.close_input();
    }
    if (!platform.refresh_audio())
        return; // a stream is open; the lists stay as they were
    if (had_input || source.kind() == Source::Soundcard)
        open_input();
}

void RttyApp::end_word(std::string_view completed) {
    note_heard_call(calls, completed, settings.my_call);
}

} // namespace telvik
