// Transmission: starting and ending it, the per-frame pump, and macros.
#include "app/rtty_app.h"

#include "app/cat_ptt.h"
#include "app/contest.h"

#include "dsp/code_set.h"
#include "dsp/sample_rate.h"
#include "text/utf8.h"
#include "text/words.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace telvik {

void RttyApp::start_tx() {
    if (tx)
        return;
    // A PTT still on from the last transmission holds the port; it must go off first.
    retry_release();
    if (unreleased)
        return;

    TxServices services;
    services.output = [this]() -> std::expected<std::shared_ptr<AudioOutput>, std::string> {
        // A stream that lost its device is opened afresh.
        if (output && output->lost())
            output.reset();
        if (!output) {
            if (!platform.open_output)
                return std::unexpected(std::string("nessuna uscita audio"));
            auto opened = platform.open_output(settings.output_device);
            if (!opened)
                return std::unexpected(opened.error());
            if (!*opened)
                return std::unexpected(std::string("nessuna uscita audio"));
            output_note =
                substitute_note("Uscita", settings.output_device, (*opened)->device_name());
            output = std::move(*opened);
        }
        return output;
    };
    services.open_serial = platform.open_serial;
    services.ptt_env = platform.ptt_env;
    services.cat_ptt = [this]() -> std::expected<std::unique_ptr<PttSwitch>, std::string> {
        if (rig_status.state == RigState::Off || !rig)
            return std::unexpected(std::string("collega la radio in Impostazioni → Radio (CAT)"));
        if (!rig_connected())
            return std::unexpected(rig_status_text(rig_status));
        return std::make_unique<CatPtt>(*rig);
    };

    auto started = Transmission::start(tx_route(settings, loopback), tx_signal(settings), services,
                                       frame_time.mono);
    if (!started) {
        const TxStartError &e = started.error();
        if (e.audio)
            audio_error = e.text;
        else
            status = e.text;
        show_settings = show_settings || e.show_settings;
        return;
    }
    tx = std::move(*started);
    // The receiver is deaf (or hears the loop-back) from now on: the characters it still
    // decides late are the other station's last ones, shown before the transmission.
    flush_received();
    tx_alert.reset();
    if (!tx->start_note().empty())
        status = tx->start_note();
    close_line();
    if (tx->route().loopback)
        loop_echo_line = lines.size() - 1; // the echo's first line comes before its copy
}

void RttyApp::end_tx() {
    if (!tx)
        return;
    std::unique_ptr<Transmission> ended = std::move(tx);
    if (auto released = ended->stop(); !released) {
        ptt_alert = released.error();
        unreleased = std::move(ended); // the port stays open for the next try
    }
    // Otherwise dropped here: the keyer ends and the port closes.
    close_line();
    loop_echo_line.reset();
    loop_copy_line.reset();
}

void RttyApp::retry_release() {
    if (!unreleased)
        return;
    if (auto released = unreleased->release(); !released) {
        ptt_alert = released.error();
        return;
    }
    unreleased.reset();
    ptt_alert.reset();
}

void RttyApp::stop_tx() {
    end_tx();
}

void RttyApp::enqueue_tx(std::string_view utf8) {
    if (tx)
        tx->enqueue(utf8_decode(utf8));
}

void RttyApp::send_text() {
    std::string text = std::exchange(tx_text, {});
    if (is_blank(text))
        return;
    if (!tx)
        start_tx();
    enqueue_tx(text); // nothing when start_tx has said why it could not start
}

void RttyApp::echo_tx(char32_t c) {
    const bool looped = tx && tx->route().loopback;
    if (c == U'\n') {
        looped ? end_loop_line(true) : push_line();
        return;
    }
    if (c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    std::string text;
    utf8_append(text, c);
    looped ? push_loop_text(true, Kind::Tx, text) : push_text(Kind::Tx, text);
}

std::vector<float> RttyApp::pump_tx(double step_s, bool &looped) {
    looped = tx->route().loopback;
    TxFrame frame = tx->pump(tx_signal(settings), step_s, frame_time.mono);
    for (const char32_t c : frame.echo)
        echo_tx(c);
    if (frame.alert)
        tx_alert = std::move(frame.alert);
    if (frame.ended)
        end_tx();
    return std::move(frame.loop);
}

void RttyApp::run_macro(std::size_t index) {
    if (index >= settings.macros.size())
        return;
    std::string text = settings.macros[index].text;
    // The exchange first, so that what it holds is expanded like the rest of the text.
    expand_contest_placeholders(text, settings);
    // One reading of the clock, so the time and the date always agree.
    const std::tm utc = fmt::gmtime(std::chrono::system_clock::to_time_t(frame_time.utc));
    replace_all(text, "<MYCALL>", settings.my_call);
    replace_all(text, "<MYNAME>", settings.my_name);
    replace_all(text, "<MYQTH>", settings.my_qth);
    replace_all(text, "<CALL>", qso.call.empty() ? std::string("QRZ") : qso.call);
    replace_all(text, "<NAME>", qso.name);
    replace_all(text, "<RST>", qso.rst_sent);
    replace_all(text, "<UTC>", fmt::format("{:%H%M}", utc));
    replace_all(text, "<DATE>", fmt::format("{:%Y-%m-%d}", utc));

    const bool has_tx = text.find("<TX>") != std::string::npos;
    const bool has_rx = text.find("<RX>") != std::string::npos;
    replace_all(text, "<TX>", "");
    replace_all(text, "<RX>", "");

    if (has_tx && !tx)
        start_tx();
    if (tx) {
        enqueue_tx(text);
        if (has_rx)
            tx->end_gracefully();
    } else {
        tx_text += text;
    }
}

} // namespace telvik
