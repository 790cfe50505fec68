/*
 * Turns a wanted PTT state or FSK tone into RTS, DTR and break levels on a SerialPort, keeping no
 * state of its own. Polarity is settled by ptt_asserted and fsk_asserted, so the switches only
 * pick a line. close_policy uses the same two functions for the levels a port is left at, and
 * line_clash tells beforehand whether PTT and FSK want one line.
 */
#include "ptt/line_levels.h"

namespace telvik {

// Each test names the one PTT choice that leaves the FSK line free, so Both clashes with RTS and
// with DTR alike, while TxD never clashes.
std::optional<std::string> line_clash(std::optional<PttWire> ptt, FskWire fsk) {
    if (!ptt || fsk == FskWire::TxD)
        return std::nullopt;
    if (fsk == FskWire::Rts && *ptt != PttWire::Dtr)
        return std::string("la linea RTS non può fare sia PTT che FSK");
    if (fsk == FskWire::Dtr && *ptt != PttWire::Rts)
        return std::string("la linea DTR non può fare sia PTT che FSK");
    return std::nullopt;
}

std::expected<void, std::string> apply_ptt(SerialPort &port, std::optional<PttWire> line, bool on,
                                           bool invert) {
    if (!line)
        return {};
    const bool level = ptt_asserted(on, invert);
    switch (*line) {
    case PttWire::Rts:
        return port.set_rts(level);
    case PttWire::Dtr:
        return port.set_dtr(level);
    case PttWire::Both: {
        auto rts = port.set_rts(level);
        auto dtr = port.set_dtr(level);
        return rts ? dtr : rts;
    }
    }
    return {};
}

std::expected<void, std::string> apply_fsk(SerialPort &port, FskWire line, bool mark, bool invert) {
    const bool level = fsk_asserted(mark, invert);
    switch (line) {
    case FskWire::TxD:
        return port.set_break(level);
    case FskWire::Rts:
        return port.set_rts(level);
    case FskWire::Dtr:
        return port.set_dtr(level);
    }
    return {};
}

ClosePolicy close_policy(std::optional<PttWire> ptt, bool ptt_invert,
                         std::optional<SoftFskLine> fsk) {
    ClosePolicy policy;
    // Without a PTT line nothing here keys the transmitter; the hang-up would only move lines
    // that are not ours.
    policy.hang_up = ptt && !ptt_invert;
    const bool off = ptt_asserted(false, ptt_invert);
    // Both passes this test and the next, so it fills both levels; a line PTT does not use stays
    // empty here, which means untouched.
    if (ptt && *ptt != PttWire::Dtr)
        policy.rest.rts = off;
    if (ptt && *ptt != PttWire::Rts)
        policy.rest.dtr = off;
    if (fsk) {
        const bool mark = fsk_asserted(true, fsk->invert);
        switch (fsk->line) {
        case FskWire::TxD:
            policy.rest.brk = mark;
            break;
        case FskWire::Rts:
            policy.rest.rts = mark;
            break;
        case FskWire::Dtr:
            policy.rest.dtr = mark;
            break;
        }
    }
    return policy;
}

} // namespace telvik
