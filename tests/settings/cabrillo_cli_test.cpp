/*
 * Runs the cabrillo command of the command-line program as a child process and checks its exit
 * code, output and error text. The tests save a log, and where needed settings, in the fixture's
 * data folder, then call run(). Saving has to come first, because the child sees only what is on
 * disk. Successful output is mostly compared with what cabrillo() returns in-process for the same
 * entries, so the layout itself is not spelled out here, only where the log, contest and callsign
 * are taken from.
 */
#include <gtest/gtest.h>

#include "cli_run.h"
#include "data_folder_fixture.h"
#include "settings/cabrillo.h"
#include "settings/qso_log.h"
#include "settings/settings.h"

namespace telvik {
namespace {

using testing::read_file;
using testing::write_file;

using testing::CliResult;

class CabrilloCliTest : public testing::DataFolderTest {
protected:
    // The arguments reach a shell unquoted, so a test puts its own quotes round a path or a blank
    // value, as in --contest ' '.
    CliResult run(const std::string &args) { return testing::run_cli(root, "cabrillo", args); }
    // Entries differ only in callsign and contest, so the callsign alone tells which ones were
    // exported.
    static QsoEntry entry(const char *call, const char *contest) {
        QsoEntry e;
        e.date = "2024-09-28";
        e.time = "00:01";
        e.call = call;
        e.freq_khz = 14085.0;
        e.exch_sent = "599 001";
        e.exch_rcvd = "599 002";
        e.contest = contest;
        return e;
    }
};

TEST_F(CabrilloCliTest, ContestAndCallFromTheSettingsOrTheOptions) {
    const std::vector<QsoEntry> log{entry("Q9AA", "CQ-WW-RTTY"), entry("Q9BB", "BARTG-RTTY"),
                                    entry("Q9CC", "")};
    save_log(log);
    Settings s;
    s.my_call = "Q1ABC";
    s.contest = "CQ-WW-RTTY";
    save_settings(s);
    const auto r = run("");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, cabrillo(log, "CQ-WW-RTTY", "Q1ABC"));
    // The comparison above would also hold if cabrillo() dropped every entry on both sides; this
    // one would not.
    EXPECT_NE(r.out.find(" Q9AA "), std::string::npos);

    // The settings still name Q1ABC and CQ-WW-RTTY, so this run shows that the options win over
    // them. It also covers both spellings, "--contest VALUE" and "--call=VALUE", and a log outside
    // the data folder.
    write_file(root / "other.json", log_to_json(log));
    const auto other =
        run("--contest BARTG-RTTY --call=Q2XYZ '" + (root / "other.json").string() + "'");
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(other.out, cabrillo(log, "BARTG-RTTY", "Q2XYZ"));
}

TEST_F(CabrilloCliTest, NoContestBadOptionsAndBadFiles) {
    // No settings are saved, so these runs start from the defaults. Each must end as a usage
    // error, with nothing on standard output.
    save_log({entry("Q9AA", "CQ-WW-RTTY")});
    for (const char *args : {"", "--contest ' '", "--verbose", "a.json b.json", "--contest"}) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("uso: telvik-cli cabrillo"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Valid JSON, but the entry lacks the record's keys. Contest and callsign are both given, so
    // only the file can make the run fail, and that gives 1 rather than the 2 of a usage error.
    write_file(root / "bad.json", "[{}]");
    const auto bad = run("--contest X --call Q9A '" + (root / "bad.json").string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("non è un registro valido"), std::string::npos) << bad.err;
    EXPECT_EQ(read_file(root / "bad.json"), "[{}]");
}

// A log is sent in the station's name: the settings' placeholder (or no callsign at all) is
// refused, while one given with --call is taken as it stands.
TEST_F(CabrilloCliTest, ACallsignIsRequired) {
    const std::vector<QsoEntry> log{entry("Q9AA", "CQ-WW-RTTY")};
    save_log(log);
    struct Case {
        const char *my_call; // in the settings
        const char *args;
        int code;
    };
    // Blanks round a callsign are dropped before it is judged: " N0CALL " is refused like the bare
    // placeholder, and --call ' ' counts as no callsign.
    for (const Case &c :
         {Case{"N0CALL", "--contest CQ-WW-RTTY", 2}, Case{"", "--contest CQ-WW-RTTY", 2},
          Case{" N0CALL ", "--contest CQ-WW-RTTY", 2},
          Case{"N0CALL", "--contest CQ-WW-RTTY --call ' '", 2},
          Case{"N0CALL", "--contest CQ-WW-RTTY --call N0CALL", 0},
          Case{"", "--contest CQ-WW-RTTY --call Q1ABC", 0},
          Case{" Q1ABC ", "--contest CQ-WW-RTTY", 0}}) {
        Settings s;
        s.my_call = c.my_call;
        save_settings(s);
        const auto r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.my_call << " " << c.args << ": " << r.err;
        if (c.code == 2) {
            EXPECT_TRUE(r.err.starts_with("telvik-cli cabrillo: nessun nominativo: indicalo con "
                                          "--call\nuso: telvik-cli cabrillo"))
                << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            // Both sides must agree: the placeholder may show up in the header exactly when --call
            // asked for it.
            EXPECT_EQ(r.out.find("CALLSIGN: N0CALL") != std::string::npos,
                      std::string_view(c.args).ends_with("N0CALL"));
            EXPECT_NE(r.out.find("CALLSIGN: "), std::string::npos);
        }
    }
    Settings s;
    s.my_call = " Q1ABC ";
    save_settings(s);
    EXPECT_EQ(run("--contest CQ-WW-RTTY").out, cabrillo(log, "CQ-WW-RTTY", "Q1ABC")); // trimmed
}

} // namespace
} // namespace telvik
