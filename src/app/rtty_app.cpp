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
#include <system_error>

namespace telvik {

namespace {

constexpr double MAX_STEP_S = 0.5;
constexpr std::chrono::duration<double> SETTINGS_CHECK_INTERVAL{3.0};
// Below this many bit elements the demonstration queues its next text.
constexpr std::size_t DEMO_REFILL = 7;

std::tm utc_tm(std::chrono::system_clock::time_point t) {
    return fmt::gmtime(std::chrono::system_clock::to_time_t(t));
}

// What a step can change on screen besides rows and text, which count themselves.
struct Shown {
    std::time_t second;
    std::string status;
    std::optional<std::string> audio_error, input_note, output_note, tx_alert, ptt_alert, log_error,
        logger_error;
    std::uint64_t log_version;
    QsoEntry qso; // a contest's exchange follows along
    bool transmitting, unreleased;
    std::size_t tx_queue;
    RigState rig_state;
    std::optional<double> rig_freq_hz;
    std::string rig_mode, rig_error, rig_tune_error, rig_ptt_error;

    bool operator==(const Shown &) const = default;
};

Shown shown(const RttyApp &app) {
    const RigStatus &rig = app.rig_status;
    return {std::chrono::system_clock::to_time_t(app.frame_time.utc),
            app.status,
            app.audio_error,
            app.input_note,
            app.output_note,
            app.tx_alert,
            app.ptt_alert,
            app.log_error,
            app.logger_error,
            app.log_version,
            app.qso,
            app.transmitting(),
            app.unreleased != nullptr,
            app.tx ? app.tx->queue().size() : 0,
            rig.state,
            rig.freq_hz,
            rig.mode,
            rig.error,
            rig.tune_error,
            rig.ptt_error};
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
    : receiver(DemodSettings{}), demo_mod(demo_modulator()), screenshot(std::move(screenshot_path)),
      platform(std::move(platform_in)), frame_time(now) {
    // A screenshot run shows the defaults and the demonstration: it leaves the data folder
    // alone and asks nothing of the sound library.
    if (screenshot) {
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

    if (platform.textures && platform.load_logo) {
        if (auto logo = platform.load_logo())
            logo_texture = platform.textures->create("logo", *logo, true);
    }

    last_frame = now.mono;
    last_settings_check = now.mono;

    std::string log_notice;
    bool log_file_kept = false;
    if (platform.storage)
        log = platform.storage->load_log(log_notice, log_file_kept);
    if (log_file_kept)
        log_kept = log_notice;

    if (platform.apply_theme)
        platform.apply_theme(settings.dark);

    info(WELCOME);
    // A file that could not be read was moved aside; say where, once.
    if (!settings_notice.empty())
        info(settings_notice);
    if (!log_notice.empty())
        info(log_notice);

    if (!screenshot) {
        open_input();
        if (settings.rig.kind != RigKind::None)
            connect_rig();
    } else {
        source = Source::Demo;
        demo_mod.start();
        run_samples_demo(SCREENSHOT_DEMO_SAMPLES);
        if (!calls.empty())
            qso.call = calls.back();
    }
    sync_contest_row();
}

RttyApp::~RttyApp() {
    // A log that could not be written is tried once more: the contacts are lost otherwise.
    if (log_error)
        write_log();
}

bool RttyApp::write_log() {
    if (!platform.storage)
        return true;
    std::expected<void, std::string> written;
    if (log_kept)
        written = std::unexpected(*log_kept);
    else
        written = platform.storage->save_log(log);
    if (written) {
        log_error.reset();
        return true;
    }
    log_error = fmt::format("Registro non salvato: {}", written.error());
    return false;
}

void RttyApp::delete_qso(std::size_t index) {
    if (index >= log.size())
        return;
    log.erase(log.begin() + static_cast<std::ptrdiff_t>(index));
    ++log_version;
    if (!write_log())
        status = *log_error;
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

    for (const UdpSender::Result &r : logger.take_results()) {
        if (r.error.empty())
            logger_error.reset();
        else
            logger_error = fmt::format("Invio al logger non riuscito: {}", r.error);
    }
    sync_contest_row();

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
        ++shown_changes;
}

bool RttyApp::end_frame() {
    ++frame_count;
    if (screenshot && frame_count >= SCREENSHOT_FRAMES && !screenshot_requested) {
        screenshot_requested = true;
        return true;
    }
    return false;
}

void RttyApp::screenshot_arrived(const RgbaImage &picture) {
    if (!screenshot)
        return;
    std::error_code ec;
    if (screenshot->has_parent_path())
        std::filesystem::create_directories(screenshot->parent_path(), ec);
    if (platform.write_image)
        platform.write_image(*screenshot, picture);
    close_requested = true;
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
                close_line();
                push_text(Kind::Info, fmt::format("[{:%H:%M}Z] ", utc_tm(frame_time.utc)));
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

    const std::uint64_t skim_before = skim.changes();
    skim.feed(block, settings, frame_time.utc);
    if (skim.changes() != skim_before)
        ++shown_changes;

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
                end_loop_line(false);
            else
                push_line();
            break;
        case U' ':
            end_word(std::exchange(word, {}));
            looped ? push_loop_text(false, Kind::Rx, " ") : push_text(Kind::Rx, " ");
            break;
        default:
            text.clear();
            utf8_append(text, c);
            word += text;
            looped ? push_loop_text(false, Kind::Rx, text) : push_text(Kind::Rx, text);
            break;
        }
    }
}

void RttyApp::push_line() {
    ++shown_changes;
    const bool trim = lines.size() >= MAX_LINES;
    lines.emplace_back();
    if (trim) {
        lines.erase(lines.begin(), lines.begin() + TRIM_LINES);
        for (std::optional<std::size_t> *at : {&loop_echo_line, &loop_copy_line})
            if (*at)
                *at = **at >= TRIM_LINES ? std::optional(**at - TRIM_LINES) : std::nullopt;
    }
}

void RttyApp::push_loop_text(bool echo, Kind kind, std::string_view text) {
    std::optional<std::size_t> &mine = echo ? loop_echo_line : loop_copy_line;
    const std::optional<std::size_t> &other = echo ? loop_copy_line : loop_echo_line;
    if (mine && *mine >= lines.size()) // the text was cleared meanwhile
        mine.reset();
    if (!mine) {
        // A new line at the end; the last one serves when it is empty or holds only a time
        // stamp, and is not the other stream's.
        const Line &last = lines.back();
        const bool free = std::all_of(last.runs.begin(), last.runs.end(),
                                      [](const auto &run) { return run.first == Kind::Info; });
        if (!free || other == lines.size() - 1)
            push_line();
        mine = lines.size() - 1;
    }
    ++shown_changes;
    auto &runs = lines[*mine].runs;
    if (!runs.empty() && runs.back().first == kind)
        runs.back().second += text;
    else
        runs.emplace_back(kind, std::string(text));
}

void RttyApp::end_loop_line(bool echo) {
    ++shown_changes;
    (echo ? loop_echo_line : loop_copy_line).reset();
}

void RttyApp::close_line() {
    if (!lines.back().runs.empty())
        push_line();
}

void RttyApp::push_text(Kind kind, std::string_view text) {
    ++shown_changes;
    auto &runs = lines.back().runs;
    if (!runs.empty() && runs.back().first == kind)
        runs.back().second += text;
    else
        runs.emplace_back(kind, std::string(text));
}

void RttyApp::info(std::string_view text) {
    close_line();
    push_text(Kind::Info, text);
    push_line();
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
    for (const auto &run : lines.back().runs)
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
