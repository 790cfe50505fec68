/*
 * Pins down, blank by blank, the text that cabrillo() builds from a list of entries for one
 * contest and one callsign. It also covers two helpers: cabrillo_call_set, which decides whether a
 * callsign counts as given, and cabrillo_freq, which turns kHz into the frequency column.
 * Everything is built in memory, with no files or settings involved.
 */
#include <gtest/gtest.h>

#include "settings/cabrillo.h"

namespace telvik {
namespace {

// Six of the seven parameters are plain strings, so swapped arguments still compile; keep to the
// order date, time, kHz, callsign, sent, received, contest.
QsoEntry entry(const char *date, const char *time, double khz, const char *call, const char *sent,
               const char *rcvd, const char *contest) {
    QsoEntry e;
    e.date = date;
    e.time = time;
    e.freq_khz = khz;
    e.call = call;
    e.exch_sent = sent;
    e.exch_rcvd = rcvd;
    e.contest = contest;
    return e;
}

TEST(Cabrillo, HeaderQsoLinesAndEndOfTheContestsOwnEntries) {
    // The entries vary what the columns depend on: 14085.7 loses its fraction, 3581 is padded on
    // the left to five places and 50100 becomes 50. "599 15  IT" with two blanks comes out like
    // "599 15 IT", so the exchange is split into words, and "599 33" ends its line without
    // trailing blanks.
    const std::vector<QsoEntry> log{
        entry("2024-05-01", "14:05", 14080.0, "Q9OLD", "", "", ""), // outside a contest
        entry("2024-09-28", "00:01", 14085.7, "Q9AA", "599 15 IT", "599 03 NV", "CQ-WW-RTTY"),
        entry("2024-09-28", "00:02", 3581.0, "EA8/Q9BBB", "599 15 IT", "599 33", "CQ-WW-RTTY"),
        entry("2024-09-28", "00:03", 7040.0, "Q9CC", "599 001", "599 002", "BARTG-RTTY"),
        entry("2024-09-28", "09:59", 50100.0, "Q9DD", "599 15  IT", "599 14 DX", "CQ-WW-RTTY"),
    };
    // TELVIK_VERSION is a string literal joined to its neighbours by the compiler, so a new
    // version needs no change here.
    EXPECT_EQ(cabrillo(log, "CQ-WW-RTTY", "Q1ABC"),
              "START-OF-LOG: 3.0\n"
              "CONTEST: CQ-WW-RTTY\n"
              "CALLSIGN: Q1ABC\n"
              "CATEGORY-MODE: RTTY\n"
              "CREATED-BY: Telvik " TELVIK_VERSION "\n"
              "SOAPBOX: \n"
              "QSO: 14085 RY 2024-09-28 0001 Q1ABC         599 15     IT     Q9AA          599 03  "
              "   NV\n"
              "QSO:  3581 RY 2024-09-28 0002 Q1ABC         599 15     IT     EA8/Q9BBB     599 33\n"
              "QSO:    50 RY 2024-09-28 0959 Q1ABC         599 15     IT     Q9DD          599 14  "
              "   DX\n"
              "END-OF-LOG:\n");
    // A contest without entries (or a log of none) still makes a well-formed file.
    EXPECT_EQ(cabrillo({}, "WW-DIGI", "Q1ABC"), "START-OF-LOG: 3.0\n"
                                                "CONTEST: WW-DIGI\n"
                                                "CALLSIGN: Q1ABC\n"
                                                "CATEGORY-MODE: RTTY\n"
                                                "CREATED-BY: Telvik " TELVIK_VERSION "\n"
                                                "SOAPBOX: \n"
                                                "END-OF-LOG:\n");
}

// A callsign longer than the template's 13 columns widens its column on every line, so the
// fields after it stay aligned; a station's placeholder callsign does not count as set.
TEST(Cabrillo, LongCallsignsWidenTheirColumn) {
    // The station's callsign and VP2E/Q9ABCDEFGH/MM both have 18 characters, so Q9AA is followed
    // by 14 blanks of padding and one separator. The 21 characters of the BARTG-RTTY entry would
    // push the columns further out if it were counted.
    const std::vector<QsoEntry> log{
        entry("2024-09-28", "00:01", 14085.0, "Q9AA", "599 15", "599 03", "CQ-WW-RTTY"),
        entry("2024-09-28", "00:02", 14085.0, "VP2E/Q9ABCDEFGH/MM", "599 15", "599 33",
              "CQ-WW-RTTY"),
        entry("2024-09-28", "00:03", 14085.0, "Q9LONGERTHANALLOF/QRP", "599 15", "599 9",
              "BARTG-RTTY"), // another contest: no say in the widths
    };
    const std::string out = cabrillo(log, "CQ-WW-RTTY", "Q1ABC/QRP/PORTABLE");
    EXPECT_NE(out.find("QSO: 14085 RY 2024-09-28 0001 Q1ABC/QRP/PORTABLE 599 15     Q9AA          "
                       "     599 03\n"
                       "QSO: 14085 RY 2024-09-28 0002 Q1ABC/QRP/PORTABLE 599 15     "
                       "VP2E/Q9ABCDEFGH/MM 599 33\n"),
              std::string::npos)
        << out;

    // The trimmed text is compared as a whole, not by its beginning, which is why N0CALL/P below
    // counts as set.
    for (const char *call : {"", "  ", "N0CALL", " N0CALL "})
        EXPECT_FALSE(cabrillo_call_set(call)) << call;
    for (const char *call : {"Q1ABC", "N0CALL/P"})
        EXPECT_TRUE(cabrillo_call_set(call)) << call;
}

TEST(Cabrillo, FrequencyField) {
    struct Case {
        double khz;
        const char *field;
    };
    // Fractions are cut off, not rounded: 7040.99 gives 7040. The HF cases stay in kHz, while
    // 50313 and 144174 give whole MHz, 50 and 144. A negative frequency gives 0.
    for (const Case c :
         {Case{1800.0, "1800"}, Case{7040.99, "7040"}, Case{29700.5, "29700"}, Case{50313.0, "50"},
          Case{144174.0, "144"}, Case{0.0, "0"}, Case{-5.0, "0"}}) {
        EXPECT_EQ(cabrillo_freq(c.khz), c.field) << c.khz;
    }
}

} // namespace
} // namespace telvik
