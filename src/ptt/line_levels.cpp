#include "ptt/line_levels.h"

namespace telvik {

std::expected<void, std::string> apply_ptt(SerialPort &port, PttLine line, bool on, bool invert) {
    const bool level = ptt_asserted(on, invert);
    switch (line) {
    case PttLine::Rts:
        return port.set_rts(level);
    case PttLine::Dtr:
        return port.set_dtr(level);
    case PttLine::Both: {
        auto rts = port.set_rts(level);
        auto dtr = port.set_dtr(level);
        return rts ? dtr : rts;
    }
    }
    return {};
}

std::expected<void, std::string> apply_fsk(SerialPort &port, FskLine line, bool mark, bool invert) {
    const bool level = fsk_asserted(mark, invert);
    switch (line) {
    case FskLine::TxD:
        return port.set_break(level);
    case FskLine::Rts:
        return port.set_rts(level);
    case FskLine::Dtr:
        return port.set_dtr(level);
    }
    return {};
}

} // namespace telvik
