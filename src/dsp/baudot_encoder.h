#pragma once

#include "dsp/code_set.h"

#include <cstdint>
#include <vector>

namespace telvik {

// Turns text into Baudot codes, inserting FIGS and LTRS where the case changes.
// The owner may change `uos` and `codeset` at any time; that never touches `figs`.
struct BaudotEncoder {
    bool figs = false; // case of the stream produced so far: true = figures
    bool uos = true;   // a space returns to letters case (no LTRS sent)
    CodeSet codeset = CodeSet::Us;

    // Appends 0 to 3 codes for one character; characters without a code are dropped.
    void encode(char32_t ch, std::vector<std::uint8_t> &out);

    bool operator==(const BaudotEncoder &) const = default;
};

} // namespace telvik
