/*
 * Holds the two text forms of the log to exact bytes: the JSON stored in log.json and the ADIF
 * export. Entries built in memory go through log_to_json and back through log_from_json, or
 * through adif, whose band field follows adif_band. The sample entries and expected texts are
 * shared between tests, so a change to q9test() or niccolo() also means changing TWO_ENTRIES and
 * the ADIF strings with their length counts. The last test repeats the JSON round trip on disk
 * with save_log and load_log.
 */
#include <gtest/gtest.h>
#include <limits>

#include "data_folder_fixture.h"
#include "settings/qso_log.h"

namespace telvik {
namespace {

// The sent report is not set here; the 599 in the expected texts is the default of QsoEntry.
QsoEntry q9test() {
    QsoEntry e;
    e.date = "2024-05-01";
    e.time = "14:05";
    e.call = "Q9TEST";
    e.name = "OP";
    e.qth = "ROMA";
    e.rst_rcvd = "579";
    e.freq_khz = 14080.0;
    return e;
}

// Chosen for the characters that need care: accented letters that take two bytes, and quotes, a
// tab and a line break that JSON has to escape.
QsoEntry niccolo() {
    QsoEntry e;
    e.date = "2024-12-31";
    e.time = "23:59";
    e.call = "EA8/Q9ABC";
    e.name = "NICCOLÒ";
    e.qth = "Forlì \"centro\"";
    e.freq_khz = 7074.5;
    e.note = "via\tdx\ncluster";
    return e;
}

// In a raw string the backslashes belong to the text, so \t here is the two-character JSON escape
// and not a tab. The file ends at the bracket, without a final newline.
constexpr std::string_view TWO_ENTRIES = R"json([
  {
    "date": "2024-05-01",
    "time": "14:05",
    "call": "Q9TEST",
    "name": "OP",
    "qth": "ROMA",
    "rst_sent": "599",
    "rst_rcvd": "579",
    "freq_khz": 14080.0,
    "note": ""
  },
  {
    "date": "2024-12-31",
    "time": "23:59",
    "call": "EA8/Q9ABC",
    "name": "NICCOLÒ",
    "qth": "Forlì \"centro\"",
    "rst_sent": "599",
    "rst_rcvd": "599",
    "freq_khz": 7074.5,
    "note": "via\tdx\ncluster"
  }
])json";

TEST(QsoLogJson, PrettyFileTextAndBack) {
    const std::vector<QsoEntry> log{q9test(), niccolo()};
    EXPECT_EQ(log_to_json(log), TWO_ENTRIES);
    EXPECT_EQ(log_from_json(TWO_ENTRIES), log);
    EXPECT_EQ(log_to_json({}), "[]");
    // An empty log is a valid result holding no entries, distinct from the nullopt that a
    // malformed text gives.
    EXPECT_EQ(log_from_json(" [ ] \n"), std::vector<QsoEntry>{});
}

TEST(QsoLogJson, MalformedLogsAreRejectedWhole) {
    const std::string good = R"({"date":"d","time":"t","call":"c","name":"n","qth":"q",)"
                             R"("rst_sent":"599","rst_rcvd":"599","freq_khz":14080.5,"note":""})";
    // Changes the first match of one piece of the good record and wraps the result in an array.
    // The piece must occur in it: otherwise find gives npos and replace throws.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return "[" + s + "]";
    };
    // The unchanged record has to pass, even twice over, or the rejections below would prove
    // nothing.
    ASSERT_TRUE(log_from_json("[" + good + "," + good + "]"));
    // Any one fault gives nullopt for the whole text, not a shorter log. A repeated key is a fault
    // too, instead of one value silently winning, and the last case holds a byte that never occurs
    // in UTF-8.
    for (const std::string &text : std::vector<std::string>{
             replaced(R"(,"note":"")", ""),               // a missing key
             replaced(R"("name":"n")", R"("name":null)"), // null is no string
             replaced(R"("rst_sent":"599")", R"("rst_sent":599)"),
             replaced("14080.5", R"("14080.5")"),
             replaced("14080.5", "null"),
             replaced(R"("call":"c")", R"("call":"c","call":"d")"),
             "[" + good + "] []", // trailing text
             "[" + good + ",]",
             good, // not an array
             "[" + good + ",1]",
             "[[]]",
             "",
             "[\"\xff\"]",
         }) {
        EXPECT_EQ(log_from_json(text), std::nullopt) << text;
    }
    // Integers count as frequencies, keys outside the record are ignored.
    const auto ok = log_from_json(replaced("14080.5", R"(7074,"band":"40m")"));
    // The replacement brought in both things at once, the integer 7074 and the unknown key "band".
    // Asserted because the next line dereferences the result.
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->at(0).freq_khz, 7074.0);
}

TEST(Adif, HeaderAndEntriesByteForByte) {
    const std::string header = "Registro esportato da Telvik\n"
                               "<ADIF_VER:5>3.1.4 <PROGRAMID:6>Telvik <EOH>\n";
    // 29 bytes for the first line and 44 for the second, line breaks included.
    ASSERT_EQ(header.size(), 73u);
    EXPECT_EQ(adif({}), header);
    // The number in each tag counts bytes, not letters: NICCOLÒ has 7 letters but 8 bytes in
    // UTF-8. The frequency is written in MHz with four decimals, so 7074.5 kHz becomes 7.0745. Tab
    // and line break in the comment go out as they are, one byte each.
    EXPECT_EQ(adif({q9test(), niccolo()}),
              header + "<CALL:6>Q9TEST <QSO_DATE:8>20240501 <TIME_ON:4>1405 <MODE:4>RTTY "
                       "<FREQ:7>14.0800 <BAND:3>20m <RST_SENT:3>599 <RST_RCVD:3>579 <NAME:2>OP "
                       "<QTH:4>ROMA <EOR>\n"
                       "<CALL:9>EA8/Q9ABC <QSO_DATE:8>20241231 <TIME_ON:4>2359 <MODE:4>RTTY "
                       "<FREQ:6>7.0745 <BAND:3>40m <RST_SENT:3>599 <RST_RCVD:3>599 <NAME:8>NICCOLÒ "
                       "<QTH:15>Forlì \"centro\" <COMMENT:14>via\tdx\ncluster <EOR>\n");
}

TEST(Adif, EmptyValuesAreLeftOutButModeAndFreqAlwaysWritten) {
    // A date of only dashes has nothing left once they are taken out, so its field is dropped like
    // an empty one. The frequency stays 0, which lies in no band, hence no BAND either.
    QsoEntry e;
    e.rst_sent = "";
    e.rst_rcvd = "";
    e.date = "--";
    EXPECT_TRUE(adif({e}).ends_with("<EOH>\n<MODE:4>RTTY <FREQ:6>0.0000 <EOR>\n")) << adif({e});
}

TEST(Adif, BandEdges) {
    struct Case {
        double khz;
        std::string_view band;
    };
    // Converting NaN, infinity or 1e300 to an integer is undefined in C++, so these values must
    // get their empty band without such a cast.
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    // Edges work on whole kHz with the fraction cut off: 2000.9 still counts as 2000 and is in
    // 160m, 2001.0 is out, and 1799.99 counts as 1799 and is out too. Where two bands adjoin this
    // leaves no gap: 54000.5 is 6m, 54001.0 is 5m. The top edge, 7.5e9, does not fit in 32 bits.
    for (const Case &c : std::initializer_list<Case>{
             {1799.99, ""},
             {1800.0, "160m"},
             {2000.9, "160m"},
             {2001.0, ""},
             {3500.0, "80m"},
             {4000.99, "80m"},
             {5059.9, ""},
             {5060.0, "60m"},
             {5357.0, "60m"},
             {5450.9, "60m"},
             {5451.0, ""},
             {7000.0, "40m"},
             {7300.5, "40m"},
             {10100.0, "30m"},
             {10150.0, "30m"},
             {14000.0, "20m"},
             {14350.9, "20m"},
             {18068.0, "17m"},
             {18168.0, "17m"},
             {21000.0, "15m"},
             {21450.0, "15m"},
             {24890.0, "12m"},
             {24990.0, "12m"},
             {28000.0, "10m"},
             {29700.5, "10m"},
             {29701.0, ""},
             {50000.0, "6m"},
             {54000.0, "6m"},
             {144000.0, "2m"},
             {148000.0, "2m"},
             {148001.0, ""},
             {0.0, ""},
             // Beyond the HF bands, where a radio read by CAT may be.
             {134.9, ""},
             {135.7, "2190m"},
             {137.9, "2190m"},
             {138.0, ""},
             {471.9, ""},
             {472.0, "630m"},
             {474.2, "630m"},
             {479.9, "630m"},
             {480.0, ""},
             {1000.0, ""},
             {39999.9, ""},
             {40000.0, "8m"},
             {54000.5, "6m"},
             {54001.0, "5m"},
             {69900.9, "5m"},
             {69901.0, ""},
             {70500.0, "4m"},
             {223000.0, "1.25m"},
             {419999.0, ""},
             {432100.0, "70cm"},
             {450000.9, "70cm"},
             {450001.0, ""},
             {1296000.0, "23cm"},
             {10368000.0, "3cm"},
             {7.5e9, "submm"},
             {7500000001.0, ""},
             {-14080.0, ""},
             {NaN, ""},
             {INF, ""},
             {1e300, ""},
         }) {
        EXPECT_EQ(adif_band(c.khz), c.band) << c.khz;
    }
    QsoEntry e = q9test();
    // Without a band the whole field is missing, not written with a length of zero.
    e.freq_khz = 2001.0;
    EXPECT_EQ(adif({e}).find("<BAND:"), std::string::npos);
}

// Name, place, date and frequency come from q9test(); the received report is reset from 579 to
// 599.
QsoEntry contest_entry(const char *call, const char *sent, const char *rcvd, const char *contest) {
    QsoEntry e = q9test();
    e.call = call;
    e.rst_rcvd = "599";
    e.exch_sent = sent;
    e.exch_rcvd = rcvd;
    e.contest = contest;
    return e;
}

// Begins with the indentation of an array element and has no final newline, so it can be joined
// onto the cut-off text of another log.
constexpr std::string_view CONTEST_ENTRY = R"json(  {
    "date": "2024-05-01",
    "time": "14:05",
    "call": "Q9AA",
    "name": "OP",
    "qth": "ROMA",
    "rst_sent": "599",
    "rst_rcvd": "599",
    "freq_khz": 14080.0,
    "note": "",
    "exch_sent": "599 001",
    "exch_rcvd": "599 0042",
    "contest": "CQ-WW-RTTY"
  })json";

TEST(QsoLogJson, ContestKeysOnlyWhereSet) {
    const std::vector<QsoEntry> log{q9test(),
                                    contest_entry("Q9AA", "599 001", "599 0042", "CQ-WW-RTTY")};
    // The expected text below is cut from TWO_ENTRIES: the first "  },\n" closes the plain entry,
    // and adding its 5 characters keeps the brace, comma and line break before the second entry.
    const std::string text = log_to_json(log);
    // The plain entry is exactly as before; the contest one adds its three keys at the end.
    EXPECT_EQ(text, std::string(TWO_ENTRIES.substr(0, TWO_ENTRIES.find("  },\n") + 5)) +
                        std::string(CONTEST_ENTRY) + "\n]");
    EXPECT_EQ(log_from_json(text), log);
    // Only what is set is written.
    EXPECT_EQ(log_to_json({contest_entry("Q9AA", "", "", "X")}).find("exch_"), std::string::npos);
    // A reader may meet them as any strings, never as another type.
    std::string bad = text;
    // 10 is the length of "599 0042" with its two quotes, so a bare number takes the place of the
    // string.
    bad.replace(bad.find(R"("599 0042")"), 10, "42");
    EXPECT_EQ(log_from_json(bad), std::nullopt);
}

TEST(Adif, ContestFieldsOnlyOnContestEntries) {
    const std::string header = "Registro esportato da Telvik\n"
                               "<ADIF_VER:5>3.1.4 <PROGRAMID:6>Telvik <EOH>\n";
    const std::string plain = "<CALL:6>Q9TEST <QSO_DATE:8>20240501 <TIME_ON:4>1405 <MODE:4>RTTY "
                              "<FREQ:7>14.0800 <BAND:3>20m <RST_SENT:3>599 <RST_RCVD:3>579 "
                              "<NAME:2>OP <QTH:4>ROMA <EOR>\n";
    // Stops before <EOR>, because the contest fields come after the ordinary ones.
    const std::string head = "<CALL:4>Q9AA <QSO_DATE:8>20240501 <TIME_ON:4>1405 <MODE:4>RTTY "
                             "<FREQ:7>14.0800 <BAND:3>20m <RST_SENT:3>599 <RST_RCVD:3>599 "
                             "<NAME:2>OP <QTH:4>ROMA ";
    // STX and SRX carry the last word of the exchange when it is a number, without leading zeros:
    // 001 gives 1, and 0042 gives 42 with length 2. A serial of 000 is still a number and gives 0.
    // The last entry has no contest and nothing received, so only its sent fields appear.
    EXPECT_EQ(adif({q9test(), contest_entry("Q9AA", "599 001", "599 0042", "CQ-WW-RTTY"),
                    contest_entry("Q9AA", "599 15 IT", "599 14 DX", "CQ-WW-RTTY"),
                    contest_entry("Q9AA", "599 000", "", "")}),
              header + plain + head +
                  "<CONTEST_ID:10>CQ-WW-RTTY <STX_STRING:7>599 001 <STX:1>1 "
                  "<SRX_STRING:8>599 0042 <SRX:2>42 <EOR>\n" +
                  head + // no number at the end: no STX or SRX
                  "<CONTEST_ID:10>CQ-WW-RTTY <STX_STRING:9>599 15 IT <SRX_STRING:9>599 14 DX "
                  "<EOR>\n" +
                  head + "<STX_STRING:7>599 000 <STX:1>0 <EOR>\n");
    // A single record has no header but does include its closing line break.
    EXPECT_EQ(adif_record(q9test()), plain);
}

using QsoLogFileTest = testing::DataFolderTest;

TEST_F(QsoLogFileTest, SaveAndLoad) {
    const std::vector<QsoEntry> log{q9test(), niccolo()};
    save_log(log);
    // Read as raw bytes, so the file is known to hold exactly the text of log_to_json before
    // load_log interprets it.
    EXPECT_EQ(testing::read_file(dir() / "log.json"), TWO_ENTRIES);
    std::string notice;
    EXPECT_EQ(load_log(&notice), log);
    // A log that loads normally leaves the notice empty.
    EXPECT_EQ(notice, "");
    // Saving an empty log replaces the old entries with "[]" and does not remove the file.
    save_log({});
    EXPECT_EQ(testing::read_file(dir() / "log.json"), "[]");
    EXPECT_EQ(load_log(), std::vector<QsoEntry>{});
}

} // namespace
} // namespace telvik
