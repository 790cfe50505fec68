#pragma once

#include <array>
#include <string_view>

namespace telvik {

// What the demonstration transmitter sends, in this order, then again from the first.
// The callsigns are invented.
inline constexpr std::array<std::string_view, 6> DEMO_TEXTS = {
    "RYRYRYRYRYRY\n",
    "CQ CQ CQ DE Q0DEMO Q0DEMO Q0DEMO PSE K\n",
    "Q9TEST DE Q0DEMO GM ES TNX FER CALL\n"
    "UR RST 599 599 NAME KIVO QTH ROMA\n"
    "HW? Q9TEST DE Q0DEMO K\n",
    "QUESTO E UN SEGNALE DI PROVA A 45.45 BAUD SHIFT 170 HZ\n",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n",
    "Q9TEST DE Q0DEMO TNX FER QSO ES 73 SK\n",
};

} // namespace telvik
