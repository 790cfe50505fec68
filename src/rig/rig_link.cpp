/*
 * Two independent functions without shared state: one turns typed address text into rigctld
 * options, the other turns a status snapshot into display text.
 */
#include "rig/rig_link.h"

#include <fmt/format.h>

#include <charconv>

namespace telvik {

std::optional<RigOptions> parse_rigctld_address(std::string_view text) {
    RigOptions o;
    o.kind = RigKind::Rigctld;
    std::string_view host = text, port;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:4532" gives host
    // "::1" and port "4532".
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        if (text.find(':') != colon) // a bare IPv6 address: no port can be told apart
            host = text;
        else {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            // Refused here because further down an empty `port` means none was given, which leaves
            // `tcp_port` at its default.
            if (port.empty())
                return std::nullopt;
        }
    }
    if (host.empty() || host.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    o.host = std::string(host);
    if (!port.empty()) {
        int n = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        // from_chars stops at the first character that is not part of the number, so the `end`
        // test refuses "4532x"; a number too large for int sets `ec`.
        if (ec != std::errc() || end != port.data() + port.size() || n < 1 || n > 65535)
            return std::nullopt;
        o.tcp_port = n;
    }
    return o;
}

std::string rig_status_text(const RigStatus &status) {
    switch (status.state) {
    case RigState::Off:
        return {};
    case RigState::Connecting:
        return "CAT: connessione…";
    case RigState::Failed:
        return fmt::format("CAT non disponibile: {}", status.error);
    case RigState::Connected:
        break;
    }
    // The worker reports Connected before its first reading, so a missing frequency still counts
    // as connecting.
    if (!status.freq_hz)
        return "CAT: connessione…";
    const double khz = *status.freq_hz / 1000.0;
    return status.mode.empty() ? fmt::format("{:.1f} kHz", khz)
                               : fmt::format("{:.1f} kHz {}", khz, status.mode);
}

} // namespace telvik
