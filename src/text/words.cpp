#include "text/words.h"

namespace telvik {

std::string_view trim_white(std::string_view text) {
    constexpr std::string_view WHITE = " \t\n\r\f\v";
    const std::size_t b = text.find_first_not_of(WHITE);
    if (b == std::string_view::npos)
        return {};
    return text.substr(b, text.find_last_not_of(WHITE) - b + 1);
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char &c = out[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE except U+00F7 (the division sign): their capitals are 0x20 lower.
            const auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7)
                out[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
}

} // namespace telvik
