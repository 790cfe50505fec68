#include "app/ui/glyphs.h"

#include <gtest/gtest.h>

namespace telvik::ui {
namespace {

TEST(Glyphs, EmojiBecomePrivateUseCodePointsAndEverythingElseStays) {
    struct Case {
        std::string_view text, expected;
    };
    const Case cases[] = {
        {"Sorgente:", "Sorgente:"},
        {"", ""},
        {"\xF0\x9F\x8E\xA7 Scheda audio", "\xEE\x80\x80 Scheda audio"}, // 🎧 -> U+E000
        {"\xF0\x9F\x97\x91", "\xEE\x80\x89"},                           // 🗑 -> U+E009
        {"\xF0\x9F\x97\x91\xEF\xB8\x8F", "\xEE\x80\x89"},               // selector dropped
        {"\xF0\x9F\x93\x92 Registro (12)", "\xEE\x80\x82 Registro (12)"},
        // Symbols below U+10000 are drawn from the font directly.
        {"\xE2\x9A\x99 Impostazioni \xE2\x80\xA6", "\xE2\x9A\x99 Impostazioni \xE2\x80\xA6"},
        // An emoji without a glyph of its own, and broken UTF-8, pass through.
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"a\xF0\x9F", "a\xF0\x9F"},
        {"\xF0\x9F\x8E\x41", "\xF0\x9F\x8E\x41"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glyphs(c.text), c.expected) << c.text;
}

TEST(Glyphs, EveryEmojiHasItsOwnCodePointInThePrivateUseArea) {
    for (std::size_t i = 0; i < EMOJI.size(); ++i) {
        EXPECT_GE(EMOJI[i].second, 0xE000);
        EXPECT_LE(EMOJI[i].second, 0xF8FF);
        EXPECT_EQ(emoji_glyph(EMOJI[i].first), EMOJI[i].second);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(EMOJI[i].second, EMOJI[j].second);
    }
    EXPECT_EQ(emoji_glyph(U'A'), 0);
}

} // namespace
} // namespace telvik::ui
