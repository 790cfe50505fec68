#pragma once

#include <array>
#include <cstdint>

namespace telvik {

// Baudot figures table: US teletype or ITA2 (European).
enum class CodeSet : std::uint8_t { Us = 0, Ita2 = 1 };

// One character per 5-bit code; 0 means the code has no character in that case.
using CodeTable = std::array<char32_t, 32>;

inline constexpr std::uint8_t CODE_FIGS = 27, CODE_LTRS = 31;

// clang-format off
// Letters case, shared by both code sets. Rows hold codes 0-7, 8-15, 16-23, 24-31.
inline constexpr CodeTable LETTERS = {
    0,    U'E', U'\n', U'A', U' ', U'S', U'I', U'U',
    U'\r', U'D', U'R', U'J', U'N', U'F', U'C', U'K',
    U'T', U'Z', U'L', U'W', U'H', U'Y', U'P', U'Q',
    U'O', U'B', U'G', 0,    U'M', U'X', U'V', 0,
};

inline constexpr CodeTable FIGURES_US = {
    0,    U'3', U'\n', U'-', U' ', U'\a', U'8', U'7',
    U'\r', U'$', U'4', U'\'', U',', U'!', U':', U'(',
    U'5', U'"', U')', U'2', U'#', U'6', U'0', U'1',
    U'9', U'?', U'&', 0,    U'.', U'/', U';', 0,
};

inline constexpr CodeTable FIGURES_ITA2 = {
    0,    U'3', U'\n', U'-', U' ', U'\'', U'8', U'7',
    U'\r', 0,    U'4', U'\a', U',', 0,    U':', U'(',
    U'5', U'+', U')', U'2', 0,    U'6', U'0', U'1',
    U'9', U'?', 0,    0,    U'.', U'/', U'=', 0,
};
// clang-format on

// The figures table of a code set.
constexpr const CodeTable &figures(CodeSet set) {
    return set == CodeSet::Ita2 ? FIGURES_ITA2 : FIGURES_US;
}

// One received code through the shift state: LTRS and FIGS only switch `figs`; a space returns
// to letters when `uos` (unshift on space) is set. The character, or 0 when the code prints
// nothing.
constexpr char32_t decode_code(std::uint8_t code, bool &figs, CodeSet set, bool uos) {
    const std::uint8_t c = code & 31;
    if (c == CODE_FIGS || c == CODE_LTRS) {
        figs = c == CODE_FIGS;
        return 0;
    }
    const char32_t ch = figs ? figures(set)[c] : LETTERS[c];
    if (ch == U' ' && uos)
        figs = false;
    return ch;
}

} // namespace telvik
