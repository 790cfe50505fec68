#pragma once

#include <cstdint>

namespace telvik {

// The serial port's own names for its control lines, so that keying needs nothing of the
// settings. Which line(s) key PTT; with Both, RTS is always switched before DTR.
enum class PttWire : std::uint8_t { Rts, Dtr, Both };

// The line that software FSK keys; the UART method always uses TxD.
enum class FskWire : std::uint8_t { TxD, Rts, Dtr };

} // namespace telvik
