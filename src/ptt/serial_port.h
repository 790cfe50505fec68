#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace telvik {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndHalf, Two };

// How the port itself drives RTS or DTR while it is configured: held cleared, held asserted,
// or used for hardware flow control.
enum class LineControl : std::uint8_t { Disable, Enable, Handshake };

// The line configuration of a port, modelled on the communications state block of the
// serial drivers: a port reads it, the caller changes fields and hands it back whole.
// Fields a platform cannot express read back as their defaults.
struct LineConfig {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    Parity parity = Parity::None;
    StopBits stop_bits = StopBits::One;
    bool binary = true;
    bool parity_check = false;
    bool cts_flow = false;
    bool dsr_flow = false;
    bool dsr_sensitivity = false;
    bool tx_continue_on_xoff = false;
    bool xon_xoff_out = false;
    bool xon_xoff_in = false;
    bool error_replace = false;
    bool null_strip = false;
    bool abort_on_error = false;
    LineControl dtr_control = LineControl::Enable;
    LineControl rts_control = LineControl::Enable;
    std::uint16_t xon_lim = 0;
    std::uint16_t xoff_lim = 0;
    std::uint8_t xon_char = 17;
    std::uint8_t xoff_char = 19;
    std::uint8_t error_char = 0;
    std::uint8_t eof_char = 0;
    std::uint8_t evt_char = 0;
    bool operator==(const LineConfig &) const = default;
};

// Time-outs of reads and writes, in milliseconds (0xFFFFFFFF in read_interval with the read
// totals at 0 means "return at once with what is there").
struct CommTimeouts {
    std::uint32_t read_interval = 0;
    std::uint32_t read_total_multiplier = 0;
    std::uint32_t read_total_constant = 0;
    std::uint32_t write_total_multiplier = 0;
    std::uint32_t write_total_constant = 0;
    bool operator==(const CommTimeouts &) const = default;
};

// What to throw away: output and/or input, and whether a transfer in progress is cut short.
struct PurgeFlags {
    bool tx_abort = false;
    bool tx_clear = false;
    bool rx_abort = false;
    bool rx_clear = false;
    bool operator==(const PurgeFlags &) const = default;
};

struct PortStatus {
    // A character handed to transmit_char has not left the port yet.
    bool char_waiting = false;
    bool operator==(const PortStatus &) const = default;
};

// The levels the lines must be left at, however the program ends: PTT off and FSK at Mark.
// An empty line is not this program's to touch.
struct RestLevels {
    std::optional<bool> rts; // asserted at rest
    std::optional<bool> dtr;
    bool brk = false; // TxD held in break at rest (inverted FSK on TxD)
    bool operator==(const RestLevels &) const = default;
};

// What happens to the lines when the port closes. With `hang_up` the kernel drops RTS and DTR
// when the last descriptor closes, a crash included; without it they keep their levels. The
// port puts the lines at `rest` when it closes, and keeps them there, where the platform
// allows, also when the program dies.
struct ClosePolicy {
    bool hang_up = false;
    RestLevels rest;
    bool operator==(const ClosePolicy &) const = default;
};

// The few things the keying logic asks of an open serial port. Destroying the object closes
// the port. Calls may come from two threads at once (the UI thread for PTT, a keying thread
// for FSK); implementations must allow that.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Control lines and the break state of TxD; a failure carries the system's text.
    virtual std::expected<void, std::string> set_rts(bool asserted) = 0;
    virtual std::expected<void, std::string> set_dtr(bool asserted) = 0;
    virtual std::expected<void, std::string> set_break(bool on) = 0;
    // Discards pending output and/or input.
    virtual void purge(PurgeFlags what) = 0;
    // Sizes of the driver's input and output queues, in bytes.
    virtual void set_queues(std::uint32_t input, std::uint32_t output) = 0;
    virtual void set_timeouts(const CommTimeouts &timeouts) = 0;
    // The current configuration, or nothing when it cannot be read.
    virtual std::optional<LineConfig> config() = 0;
    // Applies a configuration; false when the port refuses it or silently changed it.
    virtual bool set_config(const LineConfig &config) = 0;
    // Sends one character ahead of any queued output; a character the port did not take is an
    // error with the system's text.
    virtual std::expected<void, std::string> transmit_char(std::uint8_t c) = 0;
    // The port's status, or nothing when it cannot be read.
    virtual std::optional<PortStatus> status() = 0;
    // How the port is to be left; may be changed while it is open (the last one holds).
    virtual void set_close_policy(const ClosePolicy &policy) = 0;
};

// Opens a port by device path for reading and writing, an existing device only. The error is
// the system's text alone; the caller adds the port name.
using SerialOpener =
    std::function<std::expected<std::shared_ptr<SerialPort>, std::string>(const std::string &path)>;

} // namespace telvik
