#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace telvik {

// The serial port's own names for its control lines, so that keying needs nothing of the
// settings. Which line(s) key PTT; with Both, RTS is always switched before DTR.
enum class PttWire : std::uint8_t { Rts, Dtr, Both };

// The line that software FSK keys; the UART method always uses TxD.
enum class FskWire : std::uint8_t { TxD, Rts, Dtr };

// The line(s) the port keys PTT on: none when PTT goes by a command to the radio, which leaves
// every line of the port to FSK.
constexpr std::optional<PttWire> port_ptt_wire(PttWire line, bool by_command) {
    if (by_command)
        return std::nullopt;
    return line;
}

// Why software FSK cannot key `fsk` beside PTT on `ptt` ("la linea RTS non può fare sia PTT che
// FSK"); none when the two are apart. The settings window and the transmission both ask here.
std::optional<std::string> line_clash(std::optional<PttWire> ptt, FskWire fsk);

} // namespace telvik
