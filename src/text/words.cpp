/*
 * Text helpers over UTF-8 bytes: the blank checks and trimming decode one character at a time,
 * while upper_case and replace_all edit the bytes in place, and is_blank is just a trim that
 * leaves nothing.
 */
#include "text/words.h"

#include "text/utf8.h"

namespace telvik {

bool is_blank_char(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_blank(std::string_view text) {
    return trim_white(text).empty();
}

std::string_view trim_white(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // A malformed byte decodes as U+FFFD of length 1, which is not blank, so it ends the
        // trimming and is kept.
        const Utf8Char c = utf8_char_at(text, begin);
        if (!is_blank_char(c.cp))
            break;
        begin += c.len;
    }
    // The end of the last character that is not blank.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Char c = utf8_char_at(text, i);
        i += c.len;
        if (!is_blank_char(c.cp))
            end = i;
    }
    return text.substr(begin, end - begin);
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
            // The capital has the same lead byte, so the length never changes: é is C3 A9 and
            // becomes C3 89. ÿ (BF) stays, its capital lying outside Latin-1.
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7)
                out[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
}

void replace_all(std::string &text, std::string_view from, std::string_view to) {
    // An empty `from` is found at every position, so the loop would never end.
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace telvik
