#pragma once

#include <cstdint>

namespace telvik {

// Which serial line(s) key PTT. With Both, RTS is always switched before DTR.
enum class PttLine : std::uint8_t { Rts, Dtr, Both };

// Where a transmission goes: AFSK audio only, audio plus FSK, or FSK only.
enum class TxPort : std::uint8_t { Sound, SoundAndCom, Com };

// The line that software FSK keys; the UART method always uses TxD.
enum class FskLine : std::uint8_t { TxD, Rts, Dtr };

// How the port is keyed for FSK.
enum class FskMethod : std::uint8_t { Software, Uart };

} // namespace telvik
