#pragma once

#include <expected>
#include <memory>
#include <string>

#include "ptt/serial_port.h"

namespace telvik {

// Opens a serial device for PTT and keying: without becoming its controlling terminal,
// non-blocking, exclusively (TIOCEXCL and an flock that also holds against root), and with
// HUPCL cleared so that closing never drops the lines (with inverted PTT a dropped line keys
// the transmitter). A refusal for lack of permission mentions the dialout group.
std::expected<std::shared_ptr<SerialPort>, std::string>
open_posix_serial_port(const std::string &path);

// The error text for a failed open: the system's text, with a hint about the dialout group
// when access was refused.
std::string posix_open_error(int error_number);

} // namespace telvik
