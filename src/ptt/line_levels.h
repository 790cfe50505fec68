#pragma once

#include <optional>

#include "ptt/port_lines.h"
#include "ptt/serial_port.h"

namespace telvik {

// A PTT line is asserted exactly when the wanted PTT state differs from the polarity flag.
constexpr bool ptt_asserted(bool on, bool invert) {
    return on != invert;
}

// Mark is the cleared line (no break on TxD), Space the asserted one; `invert` swaps them.
constexpr bool fsk_asserted(bool mark, bool invert) {
    return mark == invert;
}

// Switches PTT on the chosen line(s); with Both, RTS goes first and DTR is still set when RTS
// fails. The error is the first failure's system text. Without a line nothing is touched.
std::expected<void, std::string> apply_ptt(SerialPort &port, std::optional<PttWire> line, bool on,
                                           bool invert);

// Puts an FSK line at Mark or Space.
std::expected<void, std::string> apply_fsk(SerialPort &port, FskWire line, bool mark, bool invert);

// Software FSK on a line, with its polarity.
struct SoftFskLine {
    FskWire line = FskWire::TxD;
    bool invert = false;
};

// How a port keyed this way is to be left: PTT off and the FSK line at Mark. The kernel's
// hang-up drops RTS and DTR, which switches active-high PTT off and inverted PTT on, so it is
// asked for exactly when PTT is active-high. An inverted FSK line on RTS or DTR falls to Space
// on the hang-up, which with PTT off puts nothing on the air: there PTT decides. Without a PTT
// line (PTT by command) only the FSK line is put at rest, and there is no hang-up.
ClosePolicy close_policy(std::optional<PttWire> ptt, bool ptt_invert,
                         std::optional<SoftFskLine> fsk = {});

} // namespace telvik
