#include "ptt/line_levels.h"

namespace telvik {

void apply_ptt(SerialPort &port, PttLine line, bool on, bool invert) {
    const bool level = ptt_asserted(on, invert);
    switch (line) {
    case PttLine::Rts:
        port.set_rts(level);
        break;
    case PttLine::Dtr:
        port.set_dtr(level);
        break;
    case PttLine::Both:
        port.set_rts(level);
        port.set_dtr(level);
        break;
    }
}

void apply_fsk(SerialPort &port, FskLine line, bool mark, bool invert) {
    const bool level = fsk_asserted(mark, invert);
    switch (line) {
    case FskLine::TxD:
        port.set_break(level);
        break;
    case FskLine::Rts:
        port.set_rts(level);
        break;
    case FskLine::Dtr:
        port.set_dtr(level);
        break;
    }
}

} // namespace telvik
