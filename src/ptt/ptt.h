#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ptt/keyer_timer.h"
#include "ptt/port_lines.h"
#include "ptt/posix_serial_port.h"
#include "ptt/serial_port.h"

namespace telvik {

struct FskShared;

// Starts `body` on a thread of its own, which the caller joins; the error is the system's text.
using ThreadSpawner =
    std::function<std::expected<std::thread, std::string>(std::function<void()> body)>;
std::expected<std::thread, std::string> spawn_thread(std::function<void()> body);

// What a Ptt takes from its surroundings besides the port. Empty members mean the real thing:
// the precise monotonic timer and plain threads.
struct PttEnv {
    // The clock of the pending/drained estimates and of the keying threads.
    std::shared_ptr<KeyerTimer> timer;
    ThreadSpawner spawn;
};

// Where the serial devices are looked for; tests point these at a folder of their own.
struct PortDirs {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys_tty = "/sys/class/tty";
};

// The serial ports that exist: /dev/serial/by-id/* first, then ttyUSB*, ttyACM* and ttyS*
// in numeric order, as full paths. ttyS entries the kernel knows as having no UART behind
// them are left out. Nothing is opened.
std::vector<std::string> list_ports(const PortDirs &dirs);
std::vector<std::string> list_ports();

// The device path of a trimmed port name: the name itself when it holds a '/', otherwise the
// name under /dev ("ttyUSB0" is /dev/ttyUSB0).
std::string device_path(std::string_view name);

// How long after the estimated end of the last character FSK still counts as busy.
inline constexpr std::chrono::milliseconds DRAIN_MARGIN{300};

// The serial port of one transmission: PTT on RTS, DTR or both, and optionally an FSK feed
// keyed by a thread of its own. Dropping it switches PTT off and ends the feed: the keying
// thread returns its line to Mark and is joined before the port closes, so the close always
// comes last.
class Ptt {
public:
    // Opens the port named `name` (trimmed) and switches PTT off at once. The error text is
    // the untrimmed name, a colon and the system's text. Without a line (PTT by command) the
    // port serves FSK alone.
    static std::expected<Ptt, std::string> open(const std::string &name,
                                                std::optional<PttWire> line, bool invert,
                                                SerialOpener opener = {}, PttEnv env = {});

    Ptt(Ptt &&other) noexcept = default;
    Ptt &operator=(Ptt &&other) noexcept;
    Ptt(const Ptt &) = delete;
    Ptt &operator=(const Ptt &) = delete;
    ~Ptt();

    // Sets the PTT line(s); the error is the system's text (nothing to set without a port or
    // a line).
    std::expected<void, std::string> set(bool on);
    // Stops FSK output at once and discards what the port has not sent; PTT is not touched.
    void abort();

    // FSK by the port's UART: 5-bit characters on TxD at the whole-number rate.
    std::expected<void, std::string> start_fsk(double baud);
    // FSK by a timed thread switching `fsk_wire`.
    std::expected<void, std::string> start_soft_fsk(double baud, double stop_bits, FskWire fsk_wire,
                                                    bool fsk_invert);
    // Queues one code (its low five bits are keyed); does nothing without a feed.
    void send_code(std::uint8_t code);
    // Characters handed over and not yet finished on the air (0 without a feed).
    std::size_t pending() const;
    // Everything handed over has gone and DRAIN_MARGIN more has passed (true without a feed).
    bool drained() const;
    // The software keyer could not switch its line (false without a feed).
    bool keying_failed() const;

    std::optional<PttWire> line() const { return line_; }
    bool invert() const { return invert_; }
    bool has_fsk() const { return fsk_ != nullptr; }
    // Seconds one character takes on the air; set by a successful start.
    double char_secs() const { return char_secs_; }
    SteadyTime busy_until() const { return busy_until_; }

private:
    Ptt(std::shared_ptr<SerialPort> port, std::optional<PttWire> line, bool invert, PttEnv env);
    void release();
    std::expected<void, std::string>
    start_feed(const std::function<std::function<void()>(std::shared_ptr<FskShared>)> &body);
    void set_char_time(double secs);

    std::shared_ptr<SerialPort> port_;
    std::optional<PttWire> line_ = PttWire::Rts;
    bool invert_ = false;
    std::shared_ptr<FskShared> fsk_;
    std::thread keyer_;
    double char_secs_ = 0.0;
    std::chrono::nanoseconds char_time_{0};
    SteadyTime busy_until_{};
    PttEnv env_;
};

} // namespace telvik
