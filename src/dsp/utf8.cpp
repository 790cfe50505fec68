/*
 * Converts between UTF-8 bytes and UTF-32 code points, turning whatever is malformed into U+FFFD
 * instead of reporting an error. Decoding walks the bytes with one helper that accepts or refuses
 * a whole sequence at a time; encoding goes through the same append function that callers can use
 * for a single code point. Nothing is remembered between calls, so a sequence cut in two by
 * separate decode calls is not joined.
 */
#include "dsp/utf8.h"

#include <cstdint>

namespace telvik {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length and value of the well-formed sequence at text[i], or length 0 when there is none.
std::size_t decode_one(std::string_view text, std::size_t i, char32_t &ch) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ch = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
        ch = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
        ch = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
        ch = b0 & 0x07;
    } else {
        return 0;
    }
    // The subtraction cannot wrap, as the caller keeps i below the size.
    if (text.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!is_continuation(b))
            return 0;
        ch = (ch << 6) | (b & 0x3F);
    }
    // The bytes C0 80 give 0 with a length of 2, below the minimum 0x80, and so are refused as
    // overlong.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t ch = 0;
        if (const std::size_t len = decode_one(text, i, ch); len > 0) {
            out.push_back(ch);
            i += len;
        } else {
            out.push_back(REPLACEMENT_CHAR);
            // Stepping by one byte lets a good character right after a broken sequence survive: E2
            // 82 41 gives two U+FFFD and then "A".
            ++i;
        }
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
