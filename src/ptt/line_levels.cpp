/*
 * Turns a wanted PTT or FSK state into a line level with the header's polarity helpers, writes it
 * to the port, and uses the same helpers to work out the levels a port is left at.
 */
#include "ptt/line_levels.h"

namespace telvik {

std::expected<void, std::string> apply_ptt(SerialPort &port, PttWire line, bool on, bool invert) {
    const bool level = ptt_asserted(on, invert);
    switch (line) {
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
        // On TxD the asserted level is a break: Space without invert gives false == false, so the
        // break goes on.
        return port.set_break(level);
    case FskWire::Rts:
        return port.set_rts(level);
    case FskWire::Dtr:
        return port.set_dtr(level);
    }
    return {};
}

ClosePolicy close_policy(PttWire ptt, bool ptt_invert, std::optional<SoftFskLine> fsk) {
    ClosePolicy policy;
    policy.hang_up = !ptt_invert;
    const bool off = ptt_asserted(false, ptt_invert);
    if (ptt != PttWire::Dtr)
        policy.rest.rts = off;
    if (ptt != PttWire::Rts)
        policy.rest.dtr = off;
    if (fsk) {
        // Set after the PTT levels, so Mark would win on a shared line; start_soft_fsk refuses
        // such sharing. Inverted PTT on RTS with plain FSK on DTR rests with RTS asserted, DTR
        // cleared and no hang-up.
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
