// Transmission: starting and ending it, the per-frame pump, and macros.
#include "app/rtty_app.h"

#include "dsp/code_set.h"
#include "dsp/sample_rate.h"
#include "text/utf8.h"
#include "text/words.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace telvik {

namespace {

std::expected<std::unique_ptr<AudioOutput>, std::string>
open_output_with(const Platform &platform, const std::optional<std::string> &device) {
    if (!platform.open_output)
        return std::unexpected(std::string("nessuna uscita audio"));
    auto opened = platform.open_output(device);
    if (opened && !*opened)
        return std::unexpected(std::string("nessuna uscita audio"));
    return opened;
}

SerialOpener serial_opener(const Platform &platform) {
    if (platform.open_serial)
        return platform.open_serial;
    return [](const std::string &) -> std::expected<std::shared_ptr<SerialPort>, std::string> {
        return std::unexpected(std::string("porte seriali non disponibili"));
    };
}

// Every occurrence, scanning on after each replacement so a value holding its own
// placeholder is not expanded again.
void replace_all(std::string &text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

void RttyApp::start_tx() {
    if (transmitting)
        return;
    const bool needs_port = settings.tx_port != TxPort::Sound && !loopback;
    const bool needs_audio = settings.tx_port != TxPort::Com && !loopback;

    if (needs_port && !settings.ptt_port) {
        status = "Per l'FSK scegli la porta COM in Impostazioni → Trasmissione";
        show_settings = true;
        return;
    }
    if (needs_audio && !output) {
        auto opened = open_output_with(platform, settings.output_device);
        if (!opened) {
            audio_error = fmt::format("Uscita audio non disponibile: {}", opened.error());
            return;
        }
        output_note = substitute_note("Uscita", settings.output_device, (*opened)->device_name());
        output = std::move(*opened);
    }
    if (!loopback && settings.ptt_port) {
        const std::string &port = *settings.ptt_port;
        auto opened = Ptt::open(port, settings.ptt_line, settings.ptt_invert,
                                serial_opener(platform), platform.ptt_env);
        if (!opened) {
            status = fmt::format("Porta {} non disponibile: {}", port, opened.error());
            if (needs_port)
                return;
            // Audio only: goes ahead without PTT (a VOX keys the transmitter).
        } else {
            if (needs_port) {
                const double baud = settings.demod.baud;
                auto started = settings.fsk_method == FskMethod::Uart
                                   ? opened->start_fsk(baud)
                                   : opened->start_soft_fsk(baud, TX_STOP_BITS, settings.fsk_line,
                                                            settings.fsk_invert);
                if (!started) {
                    status = fmt::format("FSK non attivo su {}: {}", port, started.error());
                    return; // the port is released; PTT never went on
                }
            }
            opened->set(true);
            ptt = std::move(*opened);
        }
    }
    if (needs_port) {
        fsk_encoder = BaudotEncoder{};
        if (ptt) {
            ptt->send_code(CODE_LTRS);
            ptt->send_code(CODE_LTRS);
        }
    }
    transmitting = true;
    tx_ending = false;

    tx_mod = Modulator{};
    tx_mod.mark = settings.demod.mark;
    tx_mod.shift = settings.demod.shift;
    tx_mod.baud = settings.demod.baud;
    tx_mod.stop_bits = TX_STOP_BITS;
    tx_mod.start();

    close_line();
}

void RttyApp::stop_tx() {
    transmitting = false;
    tx_ending = false;
    tx_queue.clear();
    if (output)
        output->clear();
    if (ptt) {
        Ptt port = std::move(*ptt);
        ptt.reset();
        if (port.has_fsk() && !port.drained())
            port.abort();
        port.set(false);
    } // dropped here: the keyer ends, PTT is switched off once more and the port closes
    close_line();
}

void RttyApp::send_text() {
    std::string text = std::exchange(tx_text, {});
    if (is_blank(text))
        return;
    if (!transmitting)
        start_tx();
    if (!transmitting)
        return; // start_tx has said why
    for (const char32_t c : utf8_decode(text))
        tx_queue.push_back(c);
}

void RttyApp::echo_tx(char32_t c) {
    if (c == U'\n') {
        push_line();
        return;
    }
    if (c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    std::string text;
    utf8_append(text, c);
    push_text(Kind::Tx, text);
}

void RttyApp::send_fsk_char(char32_t c) {
    std::vector<std::uint8_t> codes;
    fsk_encoder.encode(c, codes);
    if (!ptt)
        return;
    for (const std::uint8_t code : codes)
        ptt->send_code(code);
}

bool RttyApp::tx_mod_idle() const {
    return tx_mod.level == ToneLevel::None && tx_mod.queue.empty();
}

std::vector<float> RttyApp::pump_tx(double step_s, bool &looped) {
    const DemodSettings &d = settings.demod;
    tx_mod.mark = d.mark;
    tx_mod.shift = d.shift;
    tx_mod.baud = d.baud;
    tx_mod.reverse = d.reverse;
    tx_mod.stop_bits = d.stop_bits;
    tx_mod.diddle = settings.diddle;
    tx_mod.encoder.codeset = settings.codeset;
    tx_mod.encoder.uos = settings.uos;
    fsk_encoder.codeset = settings.codeset;
    fsk_encoder.uos = settings.uos;

    std::vector<float> block;
    bool audio_ran = false;
    looped = loopback;
    if (loopback) {
        pump_audio(static_cast<std::size_t>(static_cast<double>(SAMPLE_HZ) * step_s), false, block);
        audio_ran = true;
    } else if (settings.tx_port == TxPort::Com) {
        pump_fsk();
    } else {
        const std::size_t n = output
                                  ? TX_PLAYBACK_FILL - std::min(output->queued(), TX_PLAYBACK_FILL)
                                  : TX_PLAYBACK_FILL;
        pump_audio(n, keyer_in_use(), block);
        if (output && !block.empty())
            output->push(block);
        audio_ran = true;
    }

    if (tx_ending && tx_queue.empty()) {
        bool wait = false;
        if (audio_ran) {
            // Every element of the last character generated (fed to the receiver in the
            // loop-back test), and the playback queue nearly played out.
            wait = !tx_mod_idle() || (!loopback && output && output->queued() >= TX_END_PLAYBACK);
        }
        if (keyer_in_use() && !ptt->drained())
            wait = true;
        if (!wait)
            stop_tx();
    }
    if (!looped)
        block.clear();
    return block;
}

void RttyApp::pump_audio(std::size_t n, bool to_keyer, std::vector<float> &block) {
    block.reserve(block.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        if (tx_mod.queued() <= TX_FEED_BITS && !tx_queue.empty()) {
            const char32_t c = tx_queue.front();
            tx_queue.pop_front();
            tx_mod.queue_text(std::u32string_view(&c, 1));
            if (to_keyer)
                send_fsk_char(c);
            echo_tx(c);
        }
        // Ending and the last character is out: no idle filler, so the playback queue can
        // run down and PTT be released.
        if (tx_ending && tx_queue.empty() && tx_mod_idle())
            break;
        block.push_back(static_cast<float>(tx_mod.next() * settings.tx_level));
    }
}

void RttyApp::pump_fsk() {
    if (!keyer_in_use())
        return; // nothing can be sent; the characters wait
    while (ptt->pending() <= TX_FEED_FSK && !tx_queue.empty()) {
        const char32_t c = tx_queue.front();
        tx_queue.pop_front();
        send_fsk_char(c);
        echo_tx(c);
    }
    if (tx_queue.empty() && ptt->pending() == 0 && settings.diddle && !tx_ending) {
        ptt->send_code(CODE_LTRS);
        fsk_encoder.figs = false;
    }
}

void RttyApp::run_macro(std::size_t index) {
    if (index >= settings.macros.size())
        return;
    std::string text = settings.macros[index].text;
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

    if (has_tx && !transmitting)
        start_tx();
    if (transmitting) {
        for (const char32_t c : utf8_decode(text))
            tx_queue.push_back(c);
        if (has_rx)
            tx_ending = true;
    } else {
        tx_text += text;
    }
}

} // namespace telvik
