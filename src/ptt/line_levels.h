#pragma once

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

// Switches PTT on the chosen line(s); with Both, RTS goes first.
void apply_ptt(SerialPort &port, PttWire line, bool on, bool invert);

// Puts an FSK line at Mark or Space.
void apply_fsk(SerialPort &port, FskWire line, bool mark, bool invert);

} // namespace telvik
