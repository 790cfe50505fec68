#pragma once

#include <cstdint>

#include "ptt/port_lines.h"

namespace telvik {

// Which serial line(s) key PTT. With Both, RTS is always switched before DTR.
enum class PttLine : std::uint8_t { Rts, Dtr, Both };

// Where a transmission goes: AFSK audio only, audio plus FSK, or FSK only.
enum class TxPort : std::uint8_t { Sound, SoundAndCom, Com };

// The line that software FSK keys; the UART method always uses TxD.
enum class FskLine : std::uint8_t { TxD, Rts, Dtr };

// How the port is keyed for FSK.
enum class FskMethod : std::uint8_t { Software, Uart };

// The port's names for the chosen lines.
constexpr PttWire ptt_wire(PttLine line) {
    switch (line) {
    case PttLine::Dtr:
        return PttWire::Dtr;
    case PttLine::Both:
        return PttWire::Both;
    case PttLine::Rts:
        break;
    }
    return PttWire::Rts;
}

constexpr FskWire fsk_wire(FskLine line) {
    switch (line) {
    case FskLine::Rts:
        return FskWire::Rts;
    case FskLine::Dtr:
        return FskWire::Dtr;
    case FskLine::TxD:
        break;
    }
    return FskWire::TxD;
}

} // namespace telvik
