/*
 * Carries one transmission from keying to release: queued characters become tone samples, keyer
 * codes or both, and come back as echo once they are out. `start` opens the output and the port,
 * keys PTT and returns the object. `pump` then runs repeatedly, checking the time limit, the
 * keying and the output before it makes more, and `fill_ahead` can add audio between pumps. When
 * `pump` reports the end, PTT is still keyed: `stop` drops what is queued and releases it, called
 * by the owner or else by the destructor.
 */
#include "app/transmission.h"

#include "dsp/sample_rate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

// PTT on the port's RTS and/or DTR lines, through the transmission's own port.
class SerialPttSwitch final : public PttSwitch {
public:
    SerialPttSwitch(Ptt &port, std::string name) : port_(port), name_(std::move(name)) {}
    std::expected<void, std::string> set(bool on) override { return port_.set(on); }
    const std::string &name() const override { return name_; }

private:
    Ptt &port_;
    std::string name_;
};

std::chrono::duration<double> seconds(double s) {
    return std::chrono::duration<double>(s);
}

} // namespace

// TxPort::Sound gives audio without FSK, TxPort::Com gives FSK without audio, and any other value
// gives both. In loop-back neither is set, no port is taken from the settings and PTT by command
// is off.
TxRoute tx_route(const Settings &s, bool loopback) {
    TxRoute r;
    r.loopback = loopback;
    r.audio = !loopback && s.tx_port != TxPort::Com;
    r.fsk = !loopback && s.tx_port != TxPort::Sound;
    r.ptt_cat = !loopback && s.ptt_cat;
    // By command, the port is opened only for FSK: the radio's own CAT may be on it.
    if (!loopback && (!r.ptt_cat || r.fsk))
        r.port = s.ptt_port;
    r.ptt_line = s.ptt_line;
    r.ptt_invert = s.ptt_invert;
    r.fsk_method = s.fsk_method;
    r.fsk_line = s.fsk_line;
    r.fsk_invert = s.fsk_invert;
    r.output_device = s.output_device;
    r.fsk_baud = s.demod.baud;
    r.limit_minutes = s.tx_limit_minutes;
    return r;
}

TxSignal tx_signal(const Settings &s) {
    return {s.demod.mark, s.demod.shift, s.demod.baud, s.demod.stop_bits, s.demod.reverse,
            s.diddle,     s.codeset,     s.uos,        s.tx_level};
}

Transmission::Transmission(const TxRoute &route, SteadyTime now)
    : route_(route), started_(now), last_progress_(now) {}

Transmission::~Transmission() {
    if (!stopped_)
        (void)stop();
}

// The output, the port with its keyer and the command PTT are prepared in that order and PTT is
// keyed last, so a refusal in any earlier step returns before the transmitter is switched on.
std::expected<std::unique_ptr<Transmission>, TxStartError>
Transmission::start(const TxRoute &route, const TxSignal &signal, const TxServices &services,
                    SteadyTime now) {
    if (route.fsk && !route.port)
        return std::unexpected(TxStartError{
            "Per l'FSK scegli la porta COM in Impostazioni → Trasmissione", false, true});

    std::unique_ptr<Transmission> tx(new Transmission(route, now));
    if (route.audio) {
        auto opened = services.output ? services.output()
                                      : std::expected<std::shared_ptr<AudioOutput>, std::string>(
                                            std::unexpected(std::string("nessuna uscita audio")));
        // A success that holds a null pointer is turned into an error, because the code below uses
        // the output without checking it again.
        if (opened && !*opened)
            opened = std::unexpected(std::string("nessuna uscita audio"));
        if (!opened)
            return std::unexpected(TxStartError{
                fmt::format("Uscita audio non disponibile: {}", opened.error()), true});
        tx->output_ = std::move(*opened);
    }
    if (route.port) {
        const std::string &name = *route.port;
        SerialOpener opener = services.open_serial;
        if (!opener)
            opener = [](const std::string &) {
                return std::expected<std::shared_ptr<SerialPort>, std::string>(
                    std::unexpected(std::string("porte seriali non disponibili")));
            };
        // By command, the port keys no PTT line: every line is free for FSK.
        auto opened = Ptt::open(name, port_ptt_wire(ptt_wire(route.ptt_line), route.ptt_cat),
                                route.ptt_invert, opener, services.ptt_env);
        if (!opened) {
            std::string text = fmt::format("Porta {} non disponibile: {}", name, opened.error());
            if (route.fsk)
                return std::unexpected(TxStartError{std::move(text)});
            // Audio only: goes ahead without PTT (a VOX keys the transmitter).
            tx->start_note_ = std::move(text);
        } else {
            if (route.fsk) {
                auto started =
                    route.fsk_method == FskMethod::Uart
                        ? opened->start_fsk(route.fsk_baud)
                        : opened->start_soft_fsk(route.fsk_baud, TX_STOP_BITS,
                                                 fsk_wire(route.fsk_line), route.fsk_invert);
                if (!started)
                    return std::unexpected(TxStartError{
                        fmt::format("FSK non attivo su {}: {}", name, started.error())});
            }
            // The switch made below keeps a reference to the port, so the port must be in its
            // final place first and must not be replaced while the switch lives.
            tx->port_ = std::move(*opened);
            if (!route.ptt_cat)
                tx->ptt_ = std::make_unique<SerialPttSwitch>(*tx->port_, name);
        }
    }
    if (route.ptt_cat) {
        auto by_command =
            services.cat_ptt ? services.cat_ptt()
                             : std::expected<std::unique_ptr<PttSwitch>, std::string>(
                                   std::unexpected(std::string("controllo radio non disponibile")));
        if (!by_command)
            return std::unexpected(TxStartError{
                fmt::format("PTT via CAT non attivo: {}", by_command.error()), false, true});
        tx->ptt_ = std::move(*by_command);
    }
    if (tx->ptt_) {
        // Marked keyed first: a line that failed halfway may still be up, and the release
        // must try it too.
        tx->keyed_ = true;
        if (auto keyed = tx->ptt_->set(true); !keyed) {
            TxStartError error{
                fmt::format("PTT non attivo su {}: {}", tx->ptt_->name(), keyed.error())};
            (void)tx->stop();
            return std::unexpected(std::move(error));
        }
    }
    // Without a PTT switch there is nothing to wait for. A switch that is not ready yet leaves
    // this false, and `pump` then holds back tones and codes, the opening shifts included, until
    // it is.
    tx->confirmed_ = !tx->ptt_ || tx->ptt_->progress(now) == PttSwitch::Progress::Ready;
    if (tx->keyer() && tx->confirmed_) {
        tx->send_code(CODE_LTRS);
        tx->send_code(CODE_LTRS);
    }
    // Applied before the modulator starts, so that it starts with this signal's tones and speed.
    tx->apply(signal);
    tx->mod_.start();
    if (tx->output_) {
        // The output's counters need not begin at zero here, so their starting values are kept and
        // only the differences count for this transmission.
        tx->played_base_ = tx->output_->played();
        tx->last_played_ = tx->played_base_;
        tx->underruns_base_ = tx->output_->underruns();
    }
    return tx;
}

// Runs at the start and on each running `pump`, so a new Mark, speed or level takes effect in
// mid-transmission. Both encoders get the same code set and UOS, so that tones and keyer codes
// agree. The keyer's speed is not touched: it came from the route at the start.
void Transmission::apply(const TxSignal &s) {
    mod_.mark = s.mark;
    mod_.shift = s.shift;
    mod_.baud = s.baud;
    mod_.reverse = s.reverse;
    mod_.stop_bits = s.stop_bits;
    mod_.diddle = s.diddle;
    mod_.encoder.codeset = s.codeset;
    mod_.encoder.uos = s.uos;
    fsk_encoder_.codeset = s.codeset;
    fsk_encoder_.uos = s.uos;
    level_ = s.level;
}

void Transmission::enqueue(std::u32string_view text) {
    queue_.insert(queue_.end(), text.begin(), text.end());
}

// Samples the modulator still owes: the rest of the current element plus the queued ones, whose
// lengths are in bits. At a rate of 48000 Hz and 50 Bd, for example, a bit is 960 samples and an
// element of 1.5 bits is 1440. A speed of zero or less is counted as 1 to keep the division valid.
double Transmission::mod_backlog() const {
    const double per_bit = static_cast<double>(SAMPLE_HZ) / (mod_.baud > 0.0 ? mod_.baud : 1.0);
    double samples = mod_.level != ToneLevel::None ? std::max(mod_.remaining, 0.0) : 0.0;
    for (const ModElement &e : mod_.queue)
        samples += e.length * per_bit;
    return samples;
}

// Codes for the port must go through here: the echo of an FSK-only transmission is timed by
// `codes_sent_`, and a code sent past it would shift that echo. The port must be open.
void Transmission::send_code(std::uint8_t code) {
    port_->send_code(code);
    ++codes_sent_;
}

// One character can need several codes, such as a shift before a figure, so the count may rise by
// more than one.
void Transmission::send_codes(char32_t c) {
    std::vector<std::uint8_t> codes;
    fsk_encoder_.encode(c, codes);
    for (const std::uint8_t code : codes)
        send_code(code);
}

// Each entry pairs a character with the sample or code count at which it is out. Characters leave
// in the order they were queued, so the loop stops at the first one whose count lies beyond
// `done`.
void Transmission::echo_until(std::uint64_t done, std::u32string &echo) {
    while (!unplayed_.empty() && unplayed_.front().first <= done) {
        echo.push_back(unplayed_.front().second);
        unplayed_.pop_front();
    }
}

// Makes up to `n` samples and feeds the modulator one character at a time, only when it is down to
// TX_FEED_BITS, so text stays in `queue_` until it is nearly due. With audio and FSK together, the
// keyer gets the same character at the same moment.
void Transmission::pump_audio(std::size_t n, std::vector<float> &block) {
    const bool to_keyer = route_.fsk && keyer();
    block.reserve(block.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        if (mod_.queued() <= TX_FEED_BITS && !queue_.empty()) {
            const char32_t c = queue_.front();
            queue_.pop_front();
            const double before = mod_backlog();
            mod_.queue_text(std::u32string_view(&c, 1));
            if (to_keyer)
                send_codes(c);
            // The loop-back receiver hears it at once, so it shows as soon as its tones
            // begin; the air has it once its last element has been played.
            const double owed = route_.loopback ? before : mod_backlog();
            // With 10000 samples generated and 1500.2 owed, the character is due at 11501;
            // rounding up keeps the echo from running ahead of the sound.
            unplayed_.emplace_back(generated_ + static_cast<std::uint64_t>(std::ceil(owed)), c);
        }
        // Ending and the last character is out: no idle filler, so the playback queue can
        // run down and PTT be released.
        if (ending_ && queue_.empty() && mod_idle())
            break;
        block.push_back(static_cast<float>(mod_.next() * level_));
        ++generated_;
    }
}

void Transmission::pump_fsk(bool diddle) {
    if (!keyer())
        return;
    // A character is due at the code count reached after its own codes: if they raise it from 7 to
    // 9, it is echoed once 9 codes have left the port.
    while (port_->pending() <= TX_FEED_FSK && !queue_.empty()) {
        const char32_t c = queue_.front();
        queue_.pop_front();
        send_codes(c);
        unplayed_.emplace_back(codes_sent_, c);
    }
    // Filler goes out only when the text and the port's queue are both empty, so typed characters
    // do not wait behind a row of shifts.
    if (queue_.empty() && port_->pending() == 0 && diddle && !ending_) {
        send_code(CODE_LTRS);
        // The code just sent puts the receiver back in letters; the encoder must agree, or a
        // figure typed next would go out without its shift.
        fsk_encoder_.figs = false;
    }
}

// Gives a reason when the output is lost or its played count has stood still for TX_OUTPUT_STALL.
// An empty queue counts as progress, since with nothing to play the count cannot be expected to
// move.
std::optional<std::string> Transmission::check_output(SteadyTime now) {
    if (auto why = output_->lost())
        return fmt::format("Uscita audio persa ({}): trasmissione interrotta, PTT rilasciato",
                           *why);
    const std::uint64_t played = output_->played();
    if (played != last_played_ || output_->queued() == 0) {
        last_played_ = played;
        last_progress_ = now;
    } else if (now - last_progress_ >= TX_OUTPUT_STALL) {
        return std::string("Uscita audio persa (il dispositivo non riproduce più): trasmissione "
                           "interrotta, PTT rilasciato");
    }
    return std::nullopt;
}

// Makes samples only. Echo, alerts and the end are left to the next `pump`, which finds the
// characters already noted in `unplayed_`.
void Transmission::fill_ahead() {
    // Nothing before the transmitter is on, nor once it is over or going off.
    if (stopped_ || !route_.audio || route_.loopback || !output_ || !confirmed_)
        return;
    std::vector<float> block;
    top_up(TX_PLAYBACK_AHEAD, block);
}

void Transmission::top_up(std::size_t target, std::vector<float> &block) {
    const std::size_t queued = output_->queued();
    // The minimum keeps the unsigned subtraction from wrapping: for a target of 4800, a queue of
    // 3000 asks for 1800 samples and a queue of 5000 for none.
    pump_audio(target - std::min(queued, target), block);
    if (!block.empty())
        output_->push(block);
}

TxFrame Transmission::pump(const TxSignal &signal, double step_s, SteadyTime now) {
    TxFrame frame;
    if (stopped_) {
        frame.ended = true;
        return frame;
    }
    apply(signal);

    // Counted from the start, so time spent waiting for PTT is included; a limit of 0 switches the
    // check off.
    if (route_.limit_minutes > 0 && now - started_ >= std::chrono::minutes(route_.limit_minutes)) {
        frame.alert = fmt::format(
            "Limite di trasmissione raggiunto ({} min): trasmissione interrotta, PTT rilasciato",
            route_.limit_minutes);
        frame.ended = true;
        return frame;
    }

    if (keyer() && port_->keying_failed()) {
        frame.alert = fmt::format("FSK interrotto su {}: la linea di manipolazione non risponde; "
                                  "trasmissione interrotta",
                                  route_.port.value_or(""));
        frame.ended = true;
        return frame;
    }

    if (ptt_ && keyed_) {
        switch (ptt_->progress(now)) {
        case PttSwitch::Progress::Ready:
            // Sent only on the step from unconfirmed to confirmed. If PTT was ready at once,
            // `start` has already sent them, so they go out a single time.
            if (!confirmed_ && keyer()) { // the keyer's opening shifts, held until now
                send_code(CODE_LTRS);
                send_code(CODE_LTRS);
            }
            confirmed_ = true;
            break;
        case PttSwitch::Progress::Waiting:
            // Once PTT has been confirmed, a later Waiting no longer holds the signal back.
            if (!confirmed_)
                return frame; // no tone before the transmitter is on
            break;
        case PttSwitch::Progress::Failed:
            frame.alert = fmt::format("Trasmissione interrotta: PTT via {} non riuscito: {}",
                                      ptt_->name(), ptt_->failure());
            frame.ended = true;
            return frame;
        }
    }

    std::vector<float> block;
    if (route_.loopback) {
        pump_audio(static_cast<std::size_t>(static_cast<double>(SAMPLE_HZ) * step_s), block);
        echo_until(generated_, frame.echo);
        frame.loop = std::move(block);
    } else if (route_.audio) {
        if (auto lost = check_output(now)) {
            frame.alert = std::move(lost);
            frame.ended = true;
            return frame;
        }
        top_up(TX_PLAYBACK_FILL, block);
        echo_until(output_->played() - played_base_, frame.echo);
        if (!underrun_told_ && output_->underruns() != underruns_base_) {
            // Told once per transmission; this alert does not end it.
            underrun_told_ = true;
            frame.alert = std::string("Buco nell'audio di trasmissione: il sistema non ha fornito "
                                      "i campioni in tempo, il testo può arrivare storpiato");
        }
    } else {
        pump_fsk(signal.diddle);
        const std::size_t pending = port_ ? port_->pending() : 0;
        // Codes that have left are those sent minus those pending: 12 sent with 3 pending give 9.
        // The minimum guards the unsigned subtraction.
        echo_until(codes_sent_ - std::min<std::uint64_t>(pending, codes_sent_), frame.echo);
    }

    // The end needs every stage in use to be empty: the typed text, the modulator, the output and
    // the keyer. One that is not leaves the decision to a later `pump`.
    if (ending_ && queue_.empty()) {
        bool done = true;
        if (route_.loopback || route_.audio)
            done = mod_idle();
        if (done && route_.audio) {
            // Everything made has left the queue; the device's own buffer still plays.
            if (output_->played() - played_base_ < generated_) {
                done = false;
            } else {
                // The wait begins at the first `pump` that finds everything played and lasts the
                // output's latency plus TX_TAIL; a latency of 0.05 s adds 50 ms. A negative
                // latency counts as zero.
                if (!drained_at_)
                    drained_at_ = now;
                done = now - *drained_at_ >= seconds(std::max(output_->latency(), 0.0)) + TX_TAIL;
            }
        }
        if (keyer() && !port_->drained())
            done = false;
        if (done) {
            // All of it is out: the last stop element may still be in the device's hands.
            echo_until(UINT64_MAX, frame.echo);
            frame.ended = true;
        }
    }
    return frame;
}

// May be called again: the first call drops the text and silences output and keyer, and each call
// tries the release, so a failed release can be repeated until PTT is off.
std::expected<void, std::string> Transmission::stop() {
    if (!stopped_) {
        stopped_ = true;
        queue_.clear();
        unplayed_.clear();
        if (output_)
            output_->clear();
        if (port_ && port_->has_fsk() && !port_->drained())
            port_->abort();
    }
    return release();
}

std::expected<void, std::string> Transmission::release() {
    if (!keyed_ || !ptt_)
        return {};
    if (auto off = ptt_->set(false); !off)
        return std::unexpected(fmt::format("PTT non rilasciato su {}: {}; nuovo tentativo in corso",
                                           ptt_->name(), off.error()));
    // Cleared only after the switch has confirmed the release, so that a failure leaves the next
    // call something to retry.
    keyed_ = false;
    return {};
}

} // namespace telvik
