/*
 * Tests how received words are recognised as callsigns, how the list of heard callsigns is kept,
 * and the built-in macros. note_heard_call() works on a vector owned by the caller, oldest first,
 * and takes the user's own callsign so as to leave it out. The steps of the list test build on
 * each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "settings/callsign.h"
#include "settings/macro.h"

namespace telvik {
namespace {

TEST(Callsign, Accepted) {
    // With a slash in the word, the longest piece is the one judged, so prefixes and suffixes such
    // as EA8 or QRP don't matter. Length counts characters, not bytes: AÈÈ is five bytes in UTF-8
    // and would otherwise beat Q9T.
    for (const char *word : {
             "Q9TEST", "Q0DEMO", "A1B", "9A1AA", "AB12CDE", "2E0ABC", "Q9TEST/P", "EA8/Q9TEST",
             "Q9TEST/QRP", "Q9TEST/", "/Q9TEST", " Q9TEST. ", "(Q9TEST),", "Q9TEST:", "«Q9TEST»",
             "AÈÈ/Q9T", // both pieces three characters long: the last one decides
         }) {
        EXPECT_TRUE(is_callsign(word)) << word;
    }
}

TEST(Callsign, Rejected) {
    // QQ/A1 and A1/B both come down to A1, which has no letter after its digit. Lower case is
    // refused, even in part of the word.
    for (const char *word : {
             "",          "/",      "599",     "CQ",      "TNX",      "QSO",       "RST",
             "12345",     "ABCDE",  "Q9TEST5", "ABCD1EF", "Q9TESTSX", "Q9TEST1AB", "Q99999A",
             "Q9ABCDE",   "q9test", "Q9test",  "Q9TÈST",  "Q9-TEST",  "Q9 TEST",
             "AB1C/1234", // equal pieces: the last one decides
             "QQ/A1",     "A1/B",
         }) {
        EXPECT_FALSE(is_callsign(word)) << word;
    }
}

TEST(HeardCalls, OrderingDuplicatesOwnCallAndLimit) {
    std::vector<std::string> calls;
    note_heard_call(calls, "Q9TEST,", "N0CALL"); // punctuation trimmed
    note_heard_call(calls, "N0CALL", "N0CALL");  // own callsign never added
    note_heard_call(calls, "CQ", "N0CALL");
    note_heard_call(calls, "Q9ABC", "N0CALL");
    note_heard_call(calls, " Q9TEST ", "N0CALL"); // heard again: moves to the end
    EXPECT_EQ(calls, (std::vector<std::string>{"Q9ABC", "Q9TEST"}));

    note_heard_call(calls, "n0call", "n0call"); // not a callsign: lower case
    // N0CAL is only the beginning of N0CALL, so a prefix comparison would wrongly leave this call
    // out.
    note_heard_call(calls, "N0CALL.", "N0CAL"); // comparison is exact
    note_heard_call(calls, "EA8/Q9XY", "N0CALL");
    EXPECT_EQ(calls, (std::vector<std::string>{"Q9ABC", "Q9TEST", "N0CALL", "EA8/Q9XY"}));

    // Four calls are already in the list, so Q0LIM to Q5LIM bring it to ten.
    for (int i = 0; i < 6; ++i)
        note_heard_call(calls, "Q" + std::to_string(i) + "LIM", "N0CALL");
    ASSERT_EQ(calls.size(), 10u); // exactly full: nothing dropped yet
    EXPECT_EQ(calls.front(), "Q9ABC");
    note_heard_call(calls, "Q7LIM", "N0CALL"); // the eleventh distinct call drops the oldest
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.front(), "Q9TEST");
    EXPECT_EQ(calls.back(), "Q7LIM");
}

TEST(DefaultMacros, EightInKeyOrderWithTheirLengths) {
    const auto macros = default_macros();
    ASSERT_EQ(macros.size(), 8u);
    // The numbers are text sizes in bytes, so an edit to a macro has to be matched here.
    const std::vector<std::pair<const char *, std::size_t>> expected{
        {"CQ", 93}, {"Rispondi", 55}, {"Rapporto", 129}, {"Contest", 36},
        {"73", 69}, {"QRZ?", 28},     {"RYRY", 97},      {"Mio QTH", 35},
    };
    // The first seven macros switch to transmit and back by themselves. The last one lacks that
    // frame, being a piece to insert.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(macros[i].label, expected[i].first);
        EXPECT_EQ(macros[i].text.size(), expected[i].second) << macros[i].label;
        EXPECT_EQ(macros[i].text.starts_with("<TX>\n") && macros[i].text.ends_with("\n<RX>"),
                  i < 7);
    }
    // Five line breaks include the one after <TX> and the one before <RX>, which leaves four lines
    // of message.
    EXPECT_EQ(std::count(macros[2].text.begin(), macros[2].text.end(), '\n'), 5);
    EXPECT_TRUE(macros[7].text.ends_with("<MYQTH> "));
}

} // namespace
} // namespace telvik
