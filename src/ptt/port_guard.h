#pragma once

#include <array>
#include <optional>

#include "ptt/serial_port.h"

namespace telvik {

// The port's guardian is a small process started with the port: it shares the port's open
// descriptor (GUARD_PORT_FD) and a socket to the program (GUARD_CONTROL_FD). The program sends
// the rest levels whenever they change; when the socket reaches its end (the program closed
// it, exited, was killed or crashed) or the guardian gets SIGTERM, SIGINT or SIGHUP, the
// guardian discards pending output, puts the lines at the last rest levels, clears the
// exclusive mark and ends. Since it holds the port, the kernel's hang-up comes only after it.
inline constexpr int GUARD_PORT_FD = 3;
inline constexpr int GUARD_CONTROL_FD = 4;

// One message: RTS, DTR and break, each '1' asserted, '0' cleared or '-' not touched.
using RestMessage = std::array<char, 3>;
RestMessage encode_rest_levels(const RestLevels &rest);
std::optional<RestLevels> decode_rest_levels(const RestMessage &message);

// For both guardians' processes: SIGTERM, SIGINT and SIGHUP (installed without SA_RESTART, so
// that they end a blocking read) send the guardian to work; SIGPIPE is ignored.
void install_guard_signals();
bool guard_signalled();

// The guardian's whole work; returns its exit status. Installs the signals itself.
int run_port_guard(int port_fd, int control_fd);

} // namespace telvik
