#include "text/words.h"

#include <gtest/gtest.h>

#include <string>

namespace telvik {
namespace {

// Every Unicode blank counts, at either end and alone; other characters, also invisible ones
// that are not blanks, stay.
TEST(Words, UnicodeBlanksAreTrimmedAndCountAsBlank) {
    struct Case {
        std::string text, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\u00A0\u2003", ""},             // no-break space, em space
        {"\u3000Q9TEST\u202F", "Q9TEST"}, // ideographic and narrow no-break spaces
        {"\u2028 CQ  DE \u0085", "CQ  DE"},
        {"\u200BX", "\u200BX"},     // a zero-width space is no blank
        {" \xE2\x82 ", "\xE2\x82"}, // malformed bytes are kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim_white(c.text), c.trimmed);
        EXPECT_EQ(is_blank(c.text), c.trimmed.empty());
    }
}

TEST(Words, UpperCaseCoversAsciiAndLatin1Only) {
    EXPECT_EQ(upper_case("q9test àéîõü ÷ ß ſ"), "Q9TEST ÀÉÎÕÜ ÷ ß ſ");
}

// A value holding its own placeholder is not expanded again, and an empty placeholder (which
// would match everywhere for ever) changes nothing.
TEST(Words, ReplaceAllExpandsEachPlaceholderOnce) {
    struct Case {
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"<NR> <NR><NR>", "<NR>", "001", "001 001001"},
        {"DE <CALL> <CALL>", "<CALL>", "<CALL>X", "DE <CALL>X <CALL>X"},
        {"<TX>CQ<RX>", "<TX>", "", "CQ<RX>"},
        {"CQ", "", "X", "CQ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " / " + c.from);
        std::string text = c.text;
        replace_all(text, c.from, c.to);
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
} // namespace telvik
