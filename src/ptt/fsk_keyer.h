#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ptt/code_channel.h"
#include "ptt/keyer_timer.h"
#include "ptt/port_lines.h"
#include "ptt/serial_port.h"

namespace telvik {

// What one FSK feed shares between the UI thread and its keying thread. `queued` counts the
// codes handed over and not yet finished; once `stop` is set the thread discards codes.
// `line_failed` is set when the keying line could not be switched (the port went away).
struct FskShared {
    CodeChannel channel;
    std::atomic<std::size_t> queued{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> line_failed{false};
};

// One element of a character on the line: its level and its length in bit times.
struct KeyElement {
    bool mark = true;
    double bits = 1.0;
    bool operator==(const KeyElement &) const = default;
};

// The frame of a code: Space for the start bit, the five low bits (bit 0 first, 1 = Mark),
// then Mark for the stop length.
std::array<KeyElement, 7> char_frame(std::uint8_t code, double stop_bits);

// Seconds as a whole number of nanoseconds, rounded.
std::chrono::nanoseconds to_nanos(double seconds);

// The whole-number rate the UART method uses: rounded half away from zero, within
// 1..4294967295; not a number gives 1.
std::uint32_t uart_baud(double baud);

struct SoftKeyerJob {
    std::shared_ptr<SerialPort> port;
    std::shared_ptr<FskShared> shared;
    std::shared_ptr<KeyerTimer> timer;
    FskWire line = FskWire::TxD;
    bool invert = false;
    double bit_secs = 1.0;
    double stop_bits = 1.5;
};

struct UartKeyerJob {
    std::shared_ptr<SerialPort> port;
    std::shared_ptr<FskShared> shared;
    std::shared_ptr<KeyerTimer> timer;
    double char_secs = 1.0;
};

// The bodies of the keying threads. Each returns once the channel is closed and empty; the
// port share is the last thing it lets go of.
void run_soft_keyer(SoftKeyerJob job);
void run_uart_keyer(UartKeyerJob job);

} // namespace telvik
