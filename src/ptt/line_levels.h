#pragma once

#include "ptt/serial_port.h"
#include "settings/transmit_options.h"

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
// fails. The error is the first failure's system text.
std::expected<void, std::string> apply_ptt(SerialPort &port, PttLine line, bool on, bool invert);

// Puts an FSK line at Mark or Space.
std::expected<void, std::string> apply_fsk(SerialPort &port, FskLine line, bool mark, bool invert);

} // namespace telvik
