/*
 * Holds the UTF-8 functions to one shared view of malformed input: a byte that starts no
 * well-formed sequence becomes one replacement character, and reading resumes at the next byte.
 * The first test runs one table through decoding, counting and stepping, so a change made to just
 * one of them fails here. The others pin decoding and encoding to literal results.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace telvik {
namespace {

// Stepping through a text, measuring it and decoding it agree on every malformed byte.
TEST(Utf8, SteppingCountingAndDecodingAgree) {
    constexpr char32_t R = REPLACEMENT_CHAR;
    struct Case {
        const char *name;
        std::string text;
        std::u32string chars;
    };
    const Case cases[] = {
        {"ascii", "Ab", U"Ab"},
        {"two, three and four bytes", "\xC3\xA8\xE2\x82\xAC\xF0\x9F\x93\x92", U"è€📒"},
        {"stray continuation", "a\x80z", {U'a', R, U'z'}},
        {"overlong two", "\xC0\x80", {R, R}},
        {"overlong three", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"cut at the end", "x\xE2\x82", {U'x', R, R}},
        {"cut by a new start", "\xE2\x82\xC3\xA8", {R, R, U'è'}},
        {"bytes never used", "\xF5\xFF", {R, R}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_decode(c.text), c.chars);
        EXPECT_EQ(utf8_char_count(c.text), c.chars.size());
        std::u32string stepped;
        for (std::size_t i = 0; i < c.text.size();) {
            const Utf8Char ch = utf8_char_at(c.text, i);
            // A replacement character alone does not prove an error, since U+FFFD has a valid
            // three-byte form. Only with length 1 does it mean a malformed byte, and there
            // utf8_length must give 0.
            EXPECT_EQ(utf8_length(c.text, i) == 0, ch.cp == R && ch.len == 1);
            stepped += ch.cp;
            i += ch.len;
        }
        EXPECT_EQ(stepped, c.chars);
        // The round trip starts from the expected characters, not the input bytes, so each R is
        // encoded as valid UTF-8 and must decode to itself.
        EXPECT_EQ(utf8_decode(utf8_encode(c.chars)), c.chars);
    }
    EXPECT_EQ(utf8_length("a", 1), 0u);
}

TEST(Utf8, DecodesWellFormedText) {
    EXPECT_EQ(utf8_decode("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"A\u00e9\u20ac\U0001F600");
    EXPECT_EQ(utf8_decode(""), U"");
    EXPECT_EQ(utf8_decode(std::string_view("a\0b", 3)), std::u32string(U"a\0b", 3));
}

TEST(Utf8, EachMalformedByteBecomesOneReplacement) {
    // A \x escape swallows every hex digit after it, so plain letters placed behind one must lie
    // outside a to f, like the z and x here.
    const struct {
        const char *name;
        std::string bytes;
        std::u32string text;
    } cases[] = {
        {"stray continuation", "a\x80z", U"a\uFFFDz"},
        {"truncated at end", "a\xE2\x82", U"a\uFFFD\uFFFD"},
        {"truncated before ascii", "\xE2\x82z", U"\uFFFD\uFFFDz"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF\xFEx", U"\uFFFD\uFFFDx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8_decode(c.bytes), c.text) << c.name;
}

TEST(Utf8, EncodesAndRoundTrips) {
    // Covers both sides of each length change: 7F takes one byte, 80 and 7FF two, 800 and FFFF
    // three.
    const std::u32string text = U"CQ \u00e8\u20ac\U0001F3A7\u007f\u0080\u07ff\u0800\uffff";
    EXPECT_EQ(utf8_decode(utf8_encode(text)), text);
    EXPECT_EQ(utf8_encode(U"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(utf8_encode(U"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
    std::string out = "x";
    utf8_append(out, 0xD800);   // a lone surrogate has no UTF-8 form
    utf8_append(out, 0x110000); // beyond Unicode
    EXPECT_EQ(out, "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace telvik
