/*
 * Rewrites UTF-8 text so that emoji outside the toolkit's 16-bit range become the three-byte code
 * points listed in EMOJI. One pass copies bytes, decodes four-byte sequences and looks them up.
 */
#include "app/ui/glyphs.h"

#include <cstdint>

namespace telvik::ui {

// No entry maps to 0, so 0 can mean "not found".
char16_t emoji_glyph(char32_t emoji) {
    for (const auto &[from, to] : EMOJI)
        if (from == emoji)
            return to;
    return 0;
}

std::string glyphs(std::string_view text) {
    std::string out;
    // Replacements shrink four bytes to three or three to none, so the input's size is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        // Everything the translation touches starts with a lead byte of 0xEF or 0xF0..0xF4.
        if (b0 == 0xEF && text.substr(i, 3) == "\xEF\xB8\x8F") {
            i += 3;
            continue;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4 && i + 3 < text.size()) {
            const auto b1 = static_cast<std::uint8_t>(text[i + 1]);
            const auto b2 = static_cast<std::uint8_t>(text[i + 2]);
            const auto b3 = static_cast<std::uint8_t>(text[i + 3]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80) {
                // F0 9F 8E A7 gives 0x1F000 + 0x380 + 0x27 = U+1F3A7, which is then written as
                // U+E000: EE 80 80.
                const char32_t cp = (char32_t{b0 & 0x07u} << 18) | (char32_t{b1 & 0x3Fu} << 12) |
                                    (char32_t{b2 & 0x3Fu} << 6) | char32_t{b3 & 0x3Fu};
                if (const char16_t g = emoji_glyph(cp); g != 0) {
                    out += static_cast<char>(0xE0 | (g >> 12));
                    out += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (g & 0x3F));
                    i += 4;
                    continue;
                }
            }
        }
        // Unknown or broken sequences advance one byte at a time.
        out += text[i];
        ++i;
    }
    return out;
}

} // namespace telvik::ui
