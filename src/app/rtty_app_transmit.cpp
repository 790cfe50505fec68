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
    if (transmitting())
        return;
    // A PTT still on from the last transmission holds the port; it must go off first.
    if (!transmit.retry_release())
        return;

    TxServices services;
    services.open_serial = platform.open_serial;
    services.ptt_env = platform.ptt_env;
    services.cat_ptt = [this]() -> std::expected<std::unique_ptr<PttSwitch>, std::string> {
        if (rig.status().state == RigState::Off || !rig.link())
            return std::unexpected(std::string("collega la radio in Impostazioni → Radio (CAT)"));
        if (!rig_connected())
            return std::unexpected(rig_status_text(rig.status()));
        return std::make_unique<CatPtt>(*rig.link());
    };

    auto started = transmit.start(tx_route(settings, transmit.loopback()), tx_signal(settings),
                                  std::move(services), platform.open_output, clock.now().mono);
    if (!started) {
        const TxStartError &e = started.error();
        if (e.audio)
            status.set_audio_error(e.text);
        else
            status.say(e.text);
        settings_request_ = settings_request_ || e.show_settings;
        return;
    }
    // The receiver is deaf (or hears the loop-back) from now on: the characters it still
    // decides late are the other station's last ones, shown before the transmission.
    flush_received();
    const Transmission &tx = *transmit.current();
    if (!tx.start_note().empty())
        status.say(tx.start_note());
    received.close_line();
    if (tx.route().loopback)
        received.begin_loop();
}

void RttyApp::end_tx() {
    if (!transmit.end())
        return;
    received.close_line();
    received.end_loop();
}

void RttyApp::stop_tx() {
    end_tx();
}

void RttyApp::enqueue_tx(std::string_view utf8) {
    transmit.enqueue(utf8_decode(utf8));
}

void RttyApp::send_text() {
    std::string text = transmit.take_text();
    if (is_blank(text))
        return;
    if (!transmitting())
        start_tx();
    enqueue_tx(text); // nothing when start_tx has said why it could not start
}

void RttyApp::echo_tx(char32_t c) {
    const bool looped = transmit.looped();
    if (c == U'\n') {
        looped ? received.end_loop_line(true) : received.push_line();
        return;
    }
    if (c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    std::string text;
    utf8_append(text, c);
    looped ? received.push_loop_text(true, Kind::Tx, text) : received.push_text(Kind::Tx, text);
}

std::vector<float> RttyApp::pump_tx(double step_s, bool &looped) {
    looped = transmit.looped();
    TxFrame frame = transmit.pump(tx_signal(settings), step_s, clock.now().mono);
    for (const char32_t c : frame.echo)
        echo_tx(c);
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
    const std::tm utc = fmt::gmtime(std::chrono::system_clock::to_time_t(clock.now().utc));
    replace_all(text, "<MYCALL>", settings.my_call);
    replace_all(text, "<MYNAME>", settings.my_name);
    replace_all(text, "<MYQTH>", settings.my_qth);
    const QsoEntry &qso = logbook.row();
    replace_all(text, "<CALL>", qso.call.empty() ? std::string("QRZ") : qso.call);
    replace_all(text, "<NAME>", qso.name);
    replace_all(text, "<RST>", qso.rst_sent);
    replace_all(text, "<UTC>", fmt::format("{:%H%M}", utc));
    replace_all(text, "<DATE>", fmt::format("{:%Y-%m-%d}", utc));

    const bool has_tx = text.find("<TX>") != std::string::npos;
    const bool has_rx = text.find("<RX>") != std::string::npos;
    replace_all(text, "<TX>", "");
    replace_all(text, "<RX>", "");

    if (has_tx && !transmitting())
        start_tx();
    if (transmitting()) {
        enqueue_tx(text);
        if (has_rx)
            transmit.end_gracefully();
    } else {
        transmit.append_text(text);
    }
}

} // namespace telvik
