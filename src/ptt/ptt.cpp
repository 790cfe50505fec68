/*
 * Owns a serial port, switches PTT on it and feeds character codes to an FSK keyer thread. open
 * gets the port and puts PTT off; start_fsk or start_soft_fsk then works out the character time
 * and starts one thread through start_feed. send_code pushes codes into the FskShared that both
 * sides hold, while busy_until_ estimates when they will have gone out; pending and drained
 * combine that estimate with the shared count. release stops the thread and lets the port go, in a
 * fixed order.
 */
#include "ptt/ptt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "ptt/fsk_keyer.h"
#include "ptt/line_levels.h"

namespace telvik {
namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The UART configuration: 5-bit characters without parity or flow control, and RTS and DTR
// held at their PTT-off level while the port is configured.
LineConfig uart_config(const LineConfig &read, std::uint32_t baud, bool ptt_invert,
                       StopBits stop_bits) {
    LineConfig c;
    c.baud = baud;
    c.binary = true;
    // With inverted PTT the off state is the asserted line, hence Enable; both lines get it,
    // whichever one keys PTT.
    c.dtr_control = c.rts_control = ptt_invert ? LineControl::Enable : LineControl::Disable;
    c.xon_lim = 256;
    c.xoff_lim = 768;
    c.data_bits = 5;
    c.parity = Parity::None;
    c.stop_bits = stop_bits;
    c.xon_char = 17;
    c.xoff_char = 19;
    c.error_char = read.error_char;
    c.eof_char = read.eof_char;
    c.evt_char = read.evt_char;
    return c;
}

} // namespace

// A system refusal to create a thread becomes an error value, so callers can report it like a port
// error; other exceptions pass through.
std::expected<std::thread, std::string> spawn_thread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error &e) {
        return std::unexpected(e.code().message());
    }
}

// A bare name such as "ttyUSB0" becomes "/dev/ttyUSB0"; a name with a slash anywhere is taken as a
// path and kept.
std::string device_path(std::string_view name) {
    if (name.find('/') != std::string_view::npos)
        return std::string(name);
    return "/dev/" + std::string(name);
}

Ptt::Ptt(std::shared_ptr<SerialPort> port, std::optional<PttWire> line, bool invert, PttEnv env)
    : port_(std::move(port)), line_(line), invert_(invert), env_(std::move(env)) {
    // The timer must be set before a feed starts, since set_char_time, send_code and pending use
    // it without a check.
    if (!env_.timer)
        env_.timer = precise_keyer_timer();
    if (!env_.spawn)
        env_.spawn = spawn_thread;
}

std::expected<Ptt, std::string> Ptt::open(const std::string &name, std::optional<PttWire> line,
                                          bool invert, SerialOpener opener, PttEnv env) {
    if (!opener)
        opener = posix_serial_opener({});
    auto port = opener(device_path(trim(name)));
    if (!port)
        return std::unexpected(fmt::format("{}: {}", name, port.error()));
    if (!*port)
        return std::unexpected(fmt::format("{}: porta non disponibile", name));
    Ptt ptt(std::move(*port), line, invert, std::move(env));
    // A line that cannot be set shows when PTT is keyed.
    (void)ptt.set(false);
    ptt.port_->set_close_policy(close_policy(line, invert));
    return ptt;
}

Ptt &Ptt::operator=(Ptt &&other) noexcept {
    if (this != &other) {
        // The old keyer thread has to be joined before keyer_ is overwritten: assigning to a
        // std::thread that is still joinable ends the program.
        release();
        // The move leaves other.port_ null, so the other object's release returns at once and does
        // not touch the lines.
        port_ = std::move(other.port_);
        line_ = other.line_;
        invert_ = other.invert_;
        fsk_ = std::move(other.fsk_);
        keyer_ = std::move(other.keyer_);
        char_secs_ = other.char_secs_;
        char_time_ = other.char_time_;
        busy_until_ = other.busy_until_;
        env_ = std::move(other.env_);
    }
    return *this;
}

Ptt::~Ptt() {
    release();
}

// PTT goes off before the join, so the transmitter does not stay keyed while the thread winds
// down. The keyer job holds its own reference to the port, which is why the thread is joined
// before this one is dropped. A second call finds no port and does nothing.
void Ptt::release() {
    if (!port_)
        return;
    if (fsk_)
        fsk_->stop = true;
    (void)apply_ptt(*port_, line_, false, invert_); // last try; the owner reported failures
    if (fsk_) {
        // The thread discards what is left (stop is set), rests its line and lets go.
        fsk_->channel.close();
        if (keyer_.joinable())
            keyer_.join();
        fsk_.reset();
    }
    port_.reset();
}

std::expected<void, std::string> Ptt::set(bool on) {
    if (!port_)
        return {};
    return apply_ptt(*port_, line_, on, invert_);
}

// Neither PTT nor the feed itself is ended here: fsk_ stays set, so a new start is still refused
// until release.
void Ptt::abort() {
    if (fsk_)
        fsk_->stop = true;
    if (port_)
        port_->purge({.tx_abort = true, .tx_clear = true});
}

void Ptt::set_char_time(double secs) {
    char_secs_ = secs;
    char_time_ = to_nanos(secs);
    busy_until_ = env_.timer->now();
}

std::expected<void, std::string>
Ptt::start_feed(const std::function<std::function<void()>(std::shared_ptr<FskShared>)> &body) {
    // keyer_ and fsk_ are filled only once the thread runs, so after a failed spawn the object
    // still counts as not started and a start can be tried again.
    auto shared = std::make_shared<FskShared>();
    auto started = env_.spawn(body(shared));
    if (!started)
        return std::unexpected(
            fmt::format("impossibile avviare la manipolazione FSK: {}", started.error()));
    keyer_ = std::move(*started);
    fsk_ = std::move(shared);
    return {};
}

std::expected<void, std::string> Ptt::start_fsk(double baud) {
    if (!port_)
        return std::unexpected(std::string("porta chiusa"));
    if (fsk_)
        return std::unexpected(std::string("la manipolazione FSK è già avviata"));
    const std::uint32_t b = uart_baud(baud);
    port_->set_queues(1024, 2);
    port_->purge({.tx_abort = true, .tx_clear = true, .rx_abort = true, .rx_clear = true});
    port_->set_timeouts({.read_interval = 0xFFFFFFFFu,
                         .read_total_multiplier = 0,
                         .read_total_constant = 0,
                         .write_total_multiplier = 0,
                         .write_total_constant = 20000});
    // Two stop bits are tried first, then 1.5 for ports that refuse two with 5-bit characters. The
    // one accepted sets the character time, with 6 standing for the start bit and 5 data bits: at
    // 45 baud that is 8 / 45 = 178 ms or 7.5 / 45 = 167 ms.
    double stop_bits = 2.0;
    bool accepted = port_->set_config(
        uart_config(port_->config().value_or(LineConfig{}), b, invert_, StopBits::Two));
    if (!accepted) {
        stop_bits = 1.5;
        accepted = port_->set_config(
            uart_config(port_->config().value_or(LineConfig{}), b, invert_, StopBits::OneAndHalf));
    }
    if (!accepted)
        return std::unexpected(fmt::format(
            "la porta non accetta {} baud con 5 bit; serve un'interfaccia che supporti l'FSK "
            "(o usa l'audio)",
            b));
    set_char_time((stop_bits + 6.0) / b);
    return start_feed([&](std::shared_ptr<FskShared> shared) -> std::function<void()> {
        // The job carries its own copies and no pointer to this Ptt, so the object can be moved
        // while the thread runs. The body moves the job out, so it can run only once.
        UartKeyerJob job{port_, std::move(shared), env_.timer, char_secs_};
        return [job]() mutable { run_uart_keyer(std::move(job)); };
    });
}

std::expected<void, std::string> Ptt::start_soft_fsk(double baud, double stop_bits,
                                                     FskWire fsk_wire, bool fsk_invert) {
    if (auto clash = line_clash(line_, fsk_wire))
        return std::unexpected(std::move(*clash));
    if (!port_)
        return std::unexpected(std::string("porta chiusa"));
    if (fsk_)
        return std::unexpected(std::string("la manipolazione FSK è già avviata"));
    // A rate of 1 baud or less, or NaN, counts as 1, which keeps the bit length finite and at most
    // one second.
    const double bit_secs = 1.0 / (baud > 1.0 ? baud : 1.0);
    // Negative or absurd stop lengths are clamped rather than refused.
    const double stop = stop_bits > 0.0 ? std::min(stop_bits, 1000.0) : 0.0;
    set_char_time((6.0 + stop) * bit_secs);
    auto started = start_feed([&](std::shared_ptr<FskShared> shared) -> std::function<void()> {
        SoftKeyerJob job{port_,      std::move(shared), env_.timer, fsk_wire,
                         fsk_invert, bit_secs,          stop};
        return [job]() mutable { run_soft_keyer(std::move(job)); };
    });
    // The policy set by open knew only PTT; from here on a close also leaves the FSK line at Mark.
    if (started)
        port_->set_close_policy(close_policy(line_, invert_, SoftFskLine{fsk_wire, fsk_invert}));
    return started;
}

void Ptt::send_code(std::uint8_t code) {
    if (!fsk_)
        return;
    // Counted before the push, so the keyer thread cannot take a code that is not yet in the
    // count; a refused push takes it back.
    ++fsk_->queued;
    // A code follows the ones still waiting, or starts now when the line is idle: with 165 ms
    // characters, two codes sent at 0 end at 330 ms.
    if (fsk_->channel.push(code))
        busy_until_ = std::max(busy_until_, env_.timer->now()) + char_time_;
    else
        --fsk_->queued;
}

std::size_t Ptt::pending() const {
    if (!fsk_)
        return 0;
    const std::size_t queued = fsk_->queued;
    const SteadyTime now = env_.timer->now();
    std::size_t estimate = 0;
    if (busy_until_ > now) {
        // In whole nanoseconds, the unit busy_until_ advances by, so that a character just
        // handed over counts as exactly one.
        const auto remaining = std::chrono::nanoseconds(busy_until_ - now).count();
        const auto per_char = char_time_.count();
        // Rounds up, so a character partly sent still counts: with 165 ms each and 230 ms left the
        // result is 2, with 130 ms left it is 1. The test for zero keeps the division valid.
        estimate = per_char <= 0 ? std::numeric_limits<std::size_t>::max()
                                 : static_cast<std::size_t>((remaining + per_char - 1) / per_char);
    }
    return std::max(queued, estimate);
}

bool Ptt::keying_failed() const {
    return fsk_ && fsk_->line_failed;
}

// An empty queue is not enough: the estimated end of the last character must also have passed by
// DRAIN_MARGIN. Without a feed there is nothing to wait for.
bool Ptt::drained() const {
    if (!fsk_)
        return true;
    if (fsk_->queued != 0)
        return false;
    return env_.timer->now() >= busy_until_ + DRAIN_MARGIN;
}

} // namespace telvik
