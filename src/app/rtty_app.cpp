#include "app/rtty_app.h"

#include "app/demo_texts.h"
#include "dsp/code_set.h"
#include "dsp/gaussian_noise.h"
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
// Below this many bit elements the demonstration queues its next text.
constexpr std::size_t DEMO_REFILL = 7;

std::tm utc_tm(std::chrono::system_clock::time_point t) {
    return fmt::gmtime(std::chrono::system_clock::to_time_t(t));
}

// What a step can change on screen of RttyApp's own fields; its parts count their changes.
struct Shown {
    std::time_t second;
    std::string status;
    std::optional<std::string> audio_error, input_note, output_note, tx_alert, ptt_alert;
    bool transmitting, unreleased;
    std::size_t tx_queue;

    bool operator==(const Shown &) const = default;
};

Shown shown(const RttyApp &app) {
    return {std::chrono::system_clock::to_time_t(app.frame_time.utc),
            app.status,
            app.audio_error,
            app.input_note,
            app.output_note,
            app.tx_alert,
            app.ptt_alert,
            app.transmitting(),
            app.unreleased != nullptr,
            app.tx ? app.tx->queue().size() : 0};
}

} // namespace

Modulator demo_modulator() {
    Modulator m;
    m.mark = 2131.0;
    m.shift = 170.0;
    m.baud = RTTY_BAUD;
    m.stop_bits = 1.5;
    m.reverse = false;
    m.encoder = BaudotEncoder{};
    m.diddle = true;
    return m;
}

RttyApp::RttyApp(Platform platform_in, std::optional<std::filesystem::path> screenshot_path,
                 FrameTime now)
    : receiver(DemodSettings{}), demo_mod(demo_modulator()),
      screenshot(std::move(screenshot_path), SCREENSHOT_FRAMES), platform(std::move(platform_in)),
      frame_time(now) {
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

    last_frame = now.mono;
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
        source = Source::Demo;
        demo_mod.start();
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
        status = *logbook.error();
}

void RttyApp::step(const FrameTime &now) {
    const Shown before = shown(*this);
    frame_time = now;

    const double dt = std::max(std::chrono::duration<double>(now.mono - last_frame).count(), 0.0);
    last_frame = now.mono;
    const double step_s = std::min(dt, MAX_STEP_S);

    receiver.configure(settings.demod, settings.receiver, settings.codeset, settings.uos);
    skim.configure(settings);
    skim.poll();

    poll_rig();

    // A transmission that ends in the pump still owns this frame's receive samples: the last
    // loop-back block reaches the receiver, and what the card heard while sending is dropped.
    retry_release();
    const bool pumped = transmitting();
    bool looped = false;
    std::vector<float> loop_samples;
    if (pumped)
        loop_samples = pump_tx(step_s, looped);

    if (pumped && looped) {
        for (float &s : loop_samples)
            s = static_cast<float>(0.8 * s + 0.02 * gaussian(noise_state));
        feed(loop_samples);
        if (!transmitting())
            flush_received(); // the loop-back test is over: nothing follows its last characters
    } else if (pumped) {
        // Deaf while transmitting: what the card heard meanwhile is thrown away.
        if (input)
            input->take();
    } else {
        switch (source) {
        case Source::Soundcard:
            if (input)
                feed(input->take());
            break;
        case Source::Demo:
            run_samples_demo(static_cast<std::size_t>(SAMPLE_HZ * step_s));
            break;
        case Source::File: {
            const double speed = fast_play ? 8.0 : 1.0;
            const auto n = static_cast<std::size_t>(SAMPLE_HZ * step_s * speed);
            const std::size_t begin = std::min(play_pos, play_samples.size());
            const std::size_t end = std::min(begin + n, play_samples.size());
            play_pos = end;
            feed(std::span<const float>(play_samples).subspan(begin, end - begin));
            if (begin < end && end == play_samples.size())
                flush_received(); // the file has ended
            break;
        }
        }
    }

    logbook.poll_logger();
    logbook.sync_contest_row(settings);

    // Opening the settings window shows the devices there are now.
    if (show_settings && !settings_were_shown)
        refresh_audio_devices(false);
    settings_were_shown = show_settings;

    if (platform.storage && now.mono - last_settings_check > SETTINGS_CHECK_INTERVAL) {
        last_settings_check = now.mono;
        std::string json = settings_compact_json(settings);
        // A file that could not be moved aside is never written over.
        if (json != saved_settings_json && !settings_file_kept) {
            (void)platform.storage->save_settings(settings); // silent: the next change tries again
            saved_settings_json = std::move(json);
        }
    }
    if (!(shown(*this) == before))
        ++own_changes_;
}

bool RttyApp::end_frame() {
    return screenshot.frame_drawn();
}

void RttyApp::screenshot_arrived(const RgbaImage &picture) {
    if (screenshot.write(picture, platform.write_image))
        close_requested_ = true;
}

void RttyApp::feed(std::span<const float> samples) {
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), MAX_BLOCK);
        process_block(samples.first(n));
        samples = samples.subspan(n);
    }
}

void RttyApp::process_block(std::span<const float> block) {
    // A recording holds exactly what the receiver is fed, whatever the source.
    if (recorder)
        recorder->write(block);
    std::u32string decoded;
    std::string text;
    for (const float x : block) {
        decoded.clear();
        const bool row = receiver.process(x, decoded);

        if (receiver.squelch_open()) {
            if (!rx_active && settings.timestamps) {
                received.close_line();
                received.push_text(Kind::Info, fmt::format("[{:%H:%M}Z] ", utc_tm(frame_time.utc)));
            }
            rx_active = true;
            quiet_samples = 0;
        } else if (++quiet_samples > QUIET_LIMIT) {
            rx_active = false;
        }

        // AFC follows the signal while receiving, and in the loop-back test.
        if (row && settings.demod.afc && (!tx || tx->route().loopback)) {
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

    skim.feed(block, settings, frame_time.utc);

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
    const bool looped = tx && tx->route().loopback;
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
    std::vector<float> block;
    block.reserve(std::min(n, MAX_BLOCK));
    while (n > 0) {
        const std::size_t chunk = std::min(n, MAX_BLOCK);
        block.clear();
        for (std::size_t i = 0; i < chunk; ++i) {
            if (demo_mod.queued() < DEMO_REFILL) {
                demo_mod.queue_text(DEMO_TEXTS[demo_index % DEMO_TEXTS.size()]);
                ++demo_index;
            }
            const double s = demo_mod.next();
            const double g = gaussian(noise_state);
            block.push_back(static_cast<float>(0.35 * (settings.demo_noise * g + s)));
        }
        process_block(block);
        n -= chunk;
    }
}

void RttyApp::select_source(Source next) {
    if (next == source)
        return;
    flush_received(); // what the old source brought is shown before the new one's
    source = next;
    if (next == Source::Soundcard) {
        if (!input)
            open_input();
    } else if (input) {
        input->take(); // what was captured up to the switch is not heard
    }
    if (next == Source::Demo) {
        demo_mod = demo_modulator();
        demo_mod.start();
    }
}

void RttyApp::autosave_line() {
    if (!platform.storage)
        return;
    std::string text;
    for (const auto &run : received.lines().back().runs)
        text += run.second;
    text += '\n';
    platform.storage->append_text(fmt::format("ricevuto-{:%Y%m%d}.txt", utc_tm(frame_time.utc)),
                                  text);
}

void RttyApp::open_input() {
    input.reset();
    input_note.reset();
    auto opened = platform.open_input ? platform.open_input(settings.input_device)
                                      : std::expected<std::unique_ptr<AudioInput>, std::string>(
                                            std::unexpected(std::string("nessun ingresso audio")));
    if (!opened || !*opened) {
        audio_error = fmt::format("Scheda audio non disponibile: {}",
                                  opened ? std::string("nessun ingresso audio") : opened.error());
        return;
    }
    status = fmt::format("Ingresso: {} ({} Hz)", (*opened)->device_name(), (*opened)->rate());
    audio_error.reset();
    input_note = substitute_note("Ingresso", settings.input_device, (*opened)->device_name());
    input = std::move(*opened);
}

std::optional<std::string> substitute_note(std::string_view direction,
                                           const std::optional<std::string> &stored,
                                           const std::string &opened) {
    if (!stored || opened.empty() || *stored == opened)
        return std::nullopt;
    return fmt::format("{}: «{}» non c'è, aperto «{}»", direction, *stored, opened);
}

void RttyApp::refresh_audio_devices(bool close_streams) {
    if (!platform.refresh_audio)
        return;
    const bool had_input = input != nullptr;
    if (close_streams && !transmitting()) {
        output.reset(); // the next transmission opens it again
        input.reset();
    }
    if (!platform.refresh_audio())
        return; // a stream is open; the lists stay as they were
    if (had_input || source == Source::Soundcard)
        open_input();
}

void RttyApp::end_word(std::string_view completed) {
    note_heard_call(calls, completed, settings.my_call);
}

} // namespace telvik
