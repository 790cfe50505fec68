#include "skim/spot.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace telvik;
using namespace std::chrono_literals;

TEST(CallingCalls, FindsCallsOnlyWhereTheyCall) {
    struct Case {
        const char *line, *previous;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"CQ TEST Q1ABC Q1ABC K", "", {"Q1ABC", "Q1ABC"}},
        {"CQ Q2XY", "", {"Q2XY"}},
        {"QRZ Q3AA?", "", {"Q3AA"}},
        {"Q1ABC DE Q4BB K", "", {"Q4BB"}},
        {"Q5CC Q5CC", "", {"Q5CC", "Q5CC"}},
        {"Q6DD", "CQ", {"Q6DD"}},       // the calling word ended the line before
        {"UR 599 001 Q7EE TU", "", {}}, // a callsign, but not calling
        {"CQ CQ TEST 599", "", {}},     // calling words and a number: no call
        {"CQ TEST ABC", "", {}},        // not a callsign
        {"DE Q1ABC/P", "", {"Q1ABC/P"}},
        {"", "CQ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calling_calls(c.line, c.previous), c.calls) << c.line;
}

TEST(SpotLine, PutsTheFieldsInTheClusterColumns) {
    Spot spot;
    spot.khz = 14083.25;
    spot.call = "Q1ABC";
    spot.snr_db = 12;
    spot.baud = 45.45;
    spot.utc = std::chrono::sys_days{std::chrono::year{2027} / 1 / 2} + 7h + 5min + 30s;
    const std::string line = format_spot(spot, "Q9ME");
    EXPECT_EQ(line, "DX de Q9ME-#:    14083.2  Q1ABC        RTTY 12 dB 45 BPS CQ           0705Z");
    EXPECT_EQ(line.find("14083.2") + 7, 24u); // the frequency ends in column 24
    EXPECT_EQ(line.find("Q1ABC"), 26u);
    EXPECT_EQ(line.find("RTTY"), 39u);
    EXPECT_EQ(line.find("0705Z"), 70u);
    // The spotter as a callsign, whatever the settings hold.
    EXPECT_TRUE(format_spot(spot, " q9me\r\n").starts_with("DX de Q9ME-#:    14083.2  Q1ABC"));
    EXPECT_TRUE(format_spot(spot, "").starts_with("DX de N0CALL-#:  14083.2  Q1ABC"));
    // A long spotter pushes the rest along, one space always kept.
    spot.khz = 7041.0;
    EXPECT_EQ(format_spot(spot, "Q9/LONGCALL/P").substr(0, 33),
              "DX de Q9/LONGCALL/P-#: 7041.0  Q1");
}

TEST(SpotRepeats, SameCallAndFrequencyWaitsTenMinutes) {
    SpotRepeats repeats;
    Spot a;
    a.call = "Q1ABC";
    a.khz = 14083.2;
    a.utc = std::chrono::system_clock::time_point{} + 1000h;
    EXPECT_TRUE(repeats.admit(a));
    Spot b = a;
    b.khz += 0.2; // within the same frequency
    b.utc += 9min;
    EXPECT_FALSE(repeats.admit(b));
    Spot c = a;
    c.khz += 0.5; // elsewhere: a new spot
    c.utc += 1min;
    EXPECT_TRUE(repeats.admit(c));
    Spot d = a;
    d.call = "Q2XY"; // another call on the same frequency
    EXPECT_TRUE(repeats.admit(d));
    Spot e = a;
    e.utc += 10min;
    EXPECT_TRUE(repeats.admit(e));
}
