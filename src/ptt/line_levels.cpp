#include "ptt/line_levels.h"

namespace telvik {

void apply_ptt(SerialPort &port, PttWire line, bool on, bool invert) {
    const bool level = ptt_asserted(on, invert);
    switch (line) {
    case PttWire::Rts:
        port.set_rts(level);
        break;
    case PttWire::Dtr:
        port.set_dtr(level);
        break;
    case PttWire::Both:
        port.set_rts(level);
        port.set_dtr(level);
        break;
    }
}

void apply_fsk(SerialPort &port, FskWire line, bool mark, bool invert) {
    const bool level = fsk_asserted(mark, invert);
    switch (line) {
    case FskWire::TxD:
        port.set_break(level);
        break;
    case FskWire::Rts:
        port.set_rts(level);
        break;
    case FskWire::Dtr:
        port.set_dtr(level);
        break;
    }
}

} // namespace telvik
