/*
 * Turns UTF-8 bytes into code points and back, reading a malformed byte as one U+FFFD. utf8_length
 * does all the validation; utf8_char_at builds on it, and counting and decoding step through the
 * text by the length it returns, so they agree on where each character begins. Nothing keeps state
 * between calls.
 */
#include "text/utf8.h"

#include <cstdint>

namespace telvik {

std::size_t utf8_length(std::string_view text, std::size_t i) {
    // Past the end this gives 0, which no continuation range accepts, so a cut sequence fails
    // without separate bounds checks.
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        const unsigned b = at(k);
        return b >= lo && b <= hi;
    };
    if (i >= text.size())
        return 0;
    const unsigned b0 = at(0);
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    // A second byte below 0xA0 would be an overlong form: E0 9F BF would spell U+07FF, which fits
    // in two bytes.
    if (b0 == 0xE0)
        return cont(1, 0xA0, 0xBF) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED) // no surrogates
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0)
        return cont(1, 0x90, 0xBF) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4) // nothing beyond U+10FFFF
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

Utf8Char utf8_char_at(std::string_view text, std::size_t i) {
    const std::size_t len = utf8_length(text, i);
    if (len == 0)
        return {REPLACEMENT_CHAR, 1};
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The lead byte gives its payload bits and each continuation adds six: E2 82 AC goes 0x2,
    // 0x82, 0x20AC.
    char32_t cp = len == 1 ? b0 : len == 2 ? b0 & 0x1Fu : len == 3 ? b0 & 0x0Fu : b0 & 0x07u;
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return {cp, len};
}

std::size_t utf8_char_count(std::string_view text) {
    std::size_t n = 0;
    // len is at least 1 even for a malformed byte, so the loop always advances.
    for (std::size_t i = 0; i < text.size(); ++n)
        i += utf8_char_at(text, i).len;
    return n;
}

std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    // A character takes at least one byte, so this is enough room.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_char_at(text, i);
        out.push_back(c.cp);
        i += c.len;
    }
    return out;
}

void utf8_append(std::string &out, char32_t ch) {
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        ch = REPLACEMENT_CHAR;
    auto put = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (ch < 0x80) {
        put(ch);
    } else if (ch < 0x800) {
        put(0xC0 | (ch >> 6));
        put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        put(0xE0 | (ch >> 12));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    } else {
        put(0xF0 | (ch >> 18));
        put(0x80 | ((ch >> 12) & 0x3F));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    }
}

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t ch : text)
        utf8_append(out, ch);
    return out;
}

} // namespace telvik
