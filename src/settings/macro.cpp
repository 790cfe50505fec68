/*
 * Supplies a fixed list of ready-made macros whose angle-bracket markers are stored verbatim,
 * since nothing is substituted here.
 */
#include "settings/macro.h"

namespace telvik {

std::vector<Macro> default_macros() {
    // Reordering the entries moves them to other keys. The first seven texts open with <TX> and
    // close with <RX>; the last has neither marker and ends in a space.
    return {
        {"CQ", "<TX>\nCQ CQ CQ DE <MYCALL> <MYCALL> <MYCALL>\n"
               "CQ CQ CQ DE <MYCALL> <MYCALL> <MYCALL> PSE K\n<RX>"},
        {"Rispondi", "<TX>\n<CALL> <CALL> DE <MYCALL> <MYCALL> <MYCALL> K\n<RX>"},
        {"Rapporto", "<TX>\n<CALL> DE <MYCALL>\nTNX FER CALL. UR RST <RST> <RST>\n"
                     "NAME <MYNAME> <MYNAME> QTH <MYQTH> <MYQTH>\nHW? <CALL> DE <MYCALL> K\n<RX>"},
        {"Contest", "<TX>\n<CALL> TU 599 599 <MYCALL>\n<RX>"},
        {"73", "<TX>\n<CALL> DE <MYCALL> TNX FER QSO ES 73. <CALL> DE <MYCALL> SK\n<RX>"},
        {"QRZ?", "<TX>\nQRZ? DE <MYCALL> K\n<RX>"},
        {"RYRY", "<TX>\nRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\n"
                 "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n<RX>"},
        {"Mio QTH", "<MYCALL> NAME <MYNAME> QTH <MYQTH> "},
    };
}

} // namespace telvik
