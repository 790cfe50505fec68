#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "ptt/serial_port.h"

namespace telvik {

// Opens a serial device for PTT and keying: without becoming its controlling terminal,
// non-blocking, exclusively (TIOCEXCL and an flock that also holds against root), with HUPCL
// cleared until a close policy is set. The policy sets or clears HUPCL and, when
// `guard_program` is given, starts that program as the port's guardian (see port_guard.h).
// Closing puts the lines at rest, restores the settings found at open (HUPCL as the policy
// wants) and clears the exclusive mark. A refusal for lack of permission mentions the
// dialout group.
std::expected<std::shared_ptr<SerialPort>, std::string>
open_posix_serial_port(const std::string &path, const std::filesystem::path &guard_program = {});

// An opener for Ptt::open whose ports start `guard_program` as their guardian.
SerialOpener posix_serial_opener(std::filesystem::path guard_program);

// For a fatal signal or a lost display: puts every port this process holds at rest, gives back
// its settings and clears the exclusive mark, without closing anything. Only system calls, so
// safe in a signal handler.
void release_serial_ports_now() noexcept;

// The error text for a failed open: the system's text, with a hint about the dialout group
// when access was refused.
std::string posix_open_error(int error_number);

} // namespace telvik
