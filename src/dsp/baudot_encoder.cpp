#include "dsp/baudot_encoder.h"

namespace telvik {

namespace {

// Lowest code whose entry is `ch`; holes (0) match only when looking for U+0000 itself.
int find_code(const CodeTable &table, char32_t ch) {
    for (int code = 0; code < 32; ++code)
        if (table[code] == ch)
            return code;
    return -1;
}

} // namespace

void BaudotEncoder::encode(char32_t ch, std::vector<std::uint8_t> &out) {
    if (ch >= U'a' && ch <= U'z')
        ch = ch - U'a' + U'A';
    if (ch == U'\n') {
        // Teleprinters need the carriage return too; the case is not touched.
        out.push_back(8);
        out.push_back(2);
        return;
    }
    if (ch == U' ') {
        out.push_back(4);
        if (uos)
            figs = false;
        return;
    }
    if (const int code = find_code(LETTERS, ch); code >= 0) {
        if (figs) {
            out.push_back(CODE_LTRS);
            figs = false;
        }
        out.push_back(static_cast<std::uint8_t>(code));
        return;
    }
    if (ch == 0)
        return;
    if (const int code = find_code(figures(codeset), ch); code >= 0) {
        if (!figs) {
            out.push_back(CODE_FIGS);
            figs = true;
        }
        out.push_back(static_cast<std::uint8_t>(code));
    }
}

} // namespace telvik
