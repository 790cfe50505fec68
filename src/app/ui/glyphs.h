#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace telvik::ui {

// The toolkit stores characters in 16 bits, so the emoji of the texts (all above U+FFFF) are
// drawn as glyphs of their own on Private Use Area code points. The texts in the code keep the
// real emoji; `glyphs` translates a text just before it is handed to the toolkit.
inline constexpr std::array<std::pair<char32_t, char16_t>, 10> EMOJI{{
    {U'\U0001F3A7', u'\uE000'}, // headphone
    {U'\U0001F4C1', u'\uE001'}, // file folder
    {U'\U0001F4D2', u'\uE002'}, // ledger
    {U'\U0001F319', u'\uE003'}, // crescent moon
    {U'\U0001F4C2', u'\uE004'}, // open file folder
    {U'\U0001F4BE', u'\uE005'}, // floppy disk
    {U'\U0001F4E4', u'\uE006'}, // outbox tray
    {U'\U0001F50D', u'\uE007'}, // magnifying glass, left
    {U'\U0001F50E', u'\uE008'}, // magnifying glass, right
    {U'\U0001F5D1', u'\uE009'}, // wastebasket
}};

// The drawn code point of an emoji, or 0 when it has none.
char16_t emoji_glyph(char32_t emoji);

// `text` with every known emoji replaced by its drawn code point and emoji presentation selectors
// (U+FE0F) dropped; everything else, also malformed UTF-8, passes through unchanged.
std::string glyphs(std::string_view text);

} // namespace telvik::ui
