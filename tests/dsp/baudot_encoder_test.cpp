/*
 * Checks the Baudot code tables and the encoder that turns text into five-bit codes with them.
 * Letters and figures share the same 32 codes, so the encoder keeps the current case in figs and
 * puts out 27 or 31 when a character needs the other one. The table tests pin where the US and
 * ITA2 figures differ; the encoding tests compare the codes put out and the case left behind.
 */
#include "dsp/baudot_encoder.h"
#include "dsp/code_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace telvik {
namespace {

using namespace std::literals;
using Codes = std::vector<std::uint8_t>;

// The encoder is taken by reference, so the case reached at the end of the text stays in it for
// the caller to check.
Codes encode_all(BaudotEncoder &enc, std::u32string_view text) {
    Codes out;
    for (const char32_t ch : text)
        enc.encode(ch, out);
    return out;
}

TEST(CodeTables, FiguresTablesDifferOnlyAtTheListedCodes) {
    const std::vector<int> differ = {5, 9, 11, 13, 17, 20, 26, 30};
    for (int c = 0; c < 32; ++c) {
        // Both answers are tested for every code, so a difference at an unlisted code fails too.
        const bool listed = std::find(differ.begin(), differ.end(), c) != differ.end();
        EXPECT_EQ(FIGURES_US[c] != FIGURES_ITA2[c], listed) << "code " << c;
    }
    // Zero means no character here, which is why '$', code 9 in the US table, is dropped under
    // ITA2.
    for (const int c : {9, 13, 20, 26})
        EXPECT_EQ(FIGURES_ITA2[c], 0U) << "code " << c;
    // Shift codes and the blank have no character in any case.
    for (const CodeTable *t : {&LETTERS, &FIGURES_US, &FIGURES_ITA2})
        for (const int c : {0, 27, 31})
            EXPECT_EQ((*t)[c], 0U);
    // Comparing addresses makes figures() return the tables themselves, not copies.
    EXPECT_EQ(&figures(CodeSet::Us), &FIGURES_US);
    EXPECT_EQ(&figures(CodeSet::Ita2), &FIGURES_ITA2);
}

TEST(CodeTables, SpotChecks) {
    EXPECT_EQ(LETTERS[1], U'E');
    EXPECT_EQ(LETTERS[25], U'B');
    EXPECT_EQ(LETTERS[30], U'V');
    EXPECT_EQ(FIGURES_US[5], U'\a');
    EXPECT_EQ(FIGURES_US[17], U'"');
    EXPECT_EQ(FIGURES_US[30], U';');
    EXPECT_EQ(FIGURES_ITA2[5], U'\'');
    EXPECT_EQ(FIGURES_ITA2[11], U'\a');
    EXPECT_EQ(FIGURES_ITA2[17], U'+');
    EXPECT_EQ(FIGURES_ITA2[30], U'=');
    for (const CodeTable *t : {&LETTERS, &FIGURES_US, &FIGURES_ITA2}) {
        EXPECT_EQ((*t)[2], U'\n');
        EXPECT_EQ((*t)[4], U' ');
        EXPECT_EQ((*t)[8], U'\r');
    }
}

struct EncodeCase {
    const char *name;
    CodeSet codeset;
    // With uos on, a space puts the encoder back in letters: in "A1 B" the B follows the space as
    // 25 alone, while with uos off 31 must come first.
    bool uos;
    bool figs_before;
    std::u32string text;
    Codes codes;
    bool figs_after;
};

class Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, AppendsTheExpectedCodes) {
    const EncodeCase &c = GetParam();
    BaudotEncoder enc{.figs = c.figs_before, .uos = c.uos, .codeset = c.codeset};
    EXPECT_EQ(encode_all(enc, c.text), c.codes);
    EXPECT_EQ(enc.figs, c.figs_after);
}

// A line feed goes out as 8 then 2 and keeps figures, but a carriage return in figures sends 31
// then 8, so the pair gives 31, 8, 8, 2. The s suffix on the NUL text keeps its length of one; a
// plain literal would end at the NUL and give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    testing::Values(
        EncodeCase{"UosOn", CodeSet::Us, true, false, U"A1 B", {3, 27, 23, 4, 25}, false},
        EncodeCase{"UosOff", CodeSet::Us, false, false, U"A1 B", {3, 27, 23, 4, 31, 25}, false},
        EncodeCase{"SmallLettersFold", CodeSet::Us, true, false, U"ryRY", {10, 21, 10, 21}, false},
        EncodeCase{"BellUs", CodeSet::Us, true, false, U"\a", {27, 5}, true},
        EncodeCase{"BellIta2", CodeSet::Ita2, true, false, U"\a", {27, 11}, true},
        EncodeCase{"DollarUs", CodeSet::Us, true, false, U"$", {27, 9}, true},
        EncodeCase{"DollarIta2Dropped", CodeSet::Ita2, true, false, U"$", {}, false},
        EncodeCase{"PlusIta2", CodeSet::Ita2, true, false, U"+", {27, 17}, true},
        EncodeCase{"PlusUsDropped", CodeSet::Us, true, false, U"+", {}, false},
        EncodeCase{"SemicolonUs", CodeSet::Us, true, false, U";", {27, 30}, true},
        EncodeCase{"SemicolonIta2Dropped", CodeSet::Ita2, true, false, U";", {}, false},
        EncodeCase{"EqualsIta2", CodeSet::Ita2, true, false, U"=", {27, 30}, true},
        EncodeCase{"EqualsUsDropped", CodeSet::Us, true, false, U"=", {}, false},
        EncodeCase{"RunOfFiguresOneFigs", CodeSet::Us, true, false, U"12", {27, 23, 19}, true},
        EncodeCase{"LineFeedKeepsFigures", CodeSet::Us, true, true, U"\n3", {8, 2, 1}, true},
        EncodeCase{
            "CarriageReturnForcesLetters", CodeSet::Us, true, true, U"\r\n", {31, 8, 8, 2}, false},
        EncodeCase{"NulInFigures", CodeSet::Us, true, true, U"\0"s, {31, 0}, false},
        EncodeCase{"FigureAfterSpaceUosOn", CodeSet::Us, true, true, U" 1", {4, 27, 23}, true},
        EncodeCase{"SpaceUosOffKeepsFigures", CodeSet::Us, false, true, U" 1", {4, 23}, true},
        EncodeCase{
            "UncodedDroppedCaseKept", CodeSet::Us, true, true, U"\u00e9%\U0001F600", {}, true}),
    [](const testing::TestParamInfo<EncodeCase> &p) { return p.param.name; });

TEST(Encode, CodesetSwitchTakesEffectWithoutTouchingCase) {
    BaudotEncoder enc;
    Codes out;
    enc.encode(U'+', out); // dropped under Us
    EXPECT_TRUE(out.empty());
    enc.codeset = CodeSet::Ita2;
    enc.encode(U'+', out);
    // The dropped '+' sent no shift and left the encoder in letters, so 27 is still needed here.
    EXPECT_EQ(out, (Codes{27, 17}));
    enc.codeset = CodeSet::Us;
    EXPECT_TRUE(enc.figs);
    enc.encode(U'$', out); // still figures: no second FIGS
    EXPECT_EQ(out, (Codes{27, 17, 9}));
}

} // namespace
} // namespace telvik
