/*
 * Runs the adif command of telvik-cli as a child process and checks its exit code, standard output
 * and standard error. The expected text comes from calling adif() on the same entries, so these
 * tests cover how the log is found and read, not the format itself. The fixture points APPDATA at
 * a fresh folder and the child inherits that, so the command sees just what a test has put there.
 */
#include <gtest/gtest.h>

#include "cli_run.h"
#include "data_folder_fixture.h"
#include "settings/qso_log.h"
#include "settings/settings.h"

namespace telvik {
namespace {

using testing::read_file;
using testing::write_file;

using testing::CliResult;

class AdifCliTest : public testing::DataFolderTest {
protected:
    CliResult run(const std::string &args) { return testing::run_cli(root, "adif", args); }
};

TEST_F(AdifCliTest, ExportsTheGivenFileOrTheDataFolderLog) {
    QsoEntry e;
    e.call = "Q9TEST";
    e.name = "NICCOLÒ";
    e.freq_khz = 14080.0;
    save_log({e}); // the data folder's log
    const auto r = run("");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, adif({e}));

    write_file(root / "other.json", log_to_json({e, e}));
    // The path is in single quotes because run_cli hands the arguments to a shell, which would
    // split an unquoted path at a space.
    const auto other = run("'" + (root / "other.json").string() + "'");
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(other.out, adif({e, e}));
}

TEST_F(AdifCliTest, MissingOrUnreadableFileExitsOneAndLeavesTheFileAlone) {
    const auto missing = run("'" + (root / "none.json").string() + "'");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("impossibile leggere"), std::string::npos) << missing.err;

    write_file(root / "bad.json", "[{}]");
    const auto bad = run("'" + (root / "bad.json").string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("non è un registro valido"), std::string::npos) << bad.err;
    EXPECT_EQ(read_file(root / "bad.json"), "[{}]");
}

// Reading the log changes nothing on disk: no data folder is created, nothing is copied from
// the legacy folder (whose log is the one there is then), and a window holding the data folder
// does not stop the export.
TEST_F(AdifCliTest, ReadingTheLogChangesNothingOnDisk) {
    QsoEntry e;
    e.call = "Q9OLD";
    write_file(root / "Marvok" / "log.json", log_to_json({e}));
    const auto legacy = run("");
    EXPECT_EQ(legacy.code, 0) << legacy.err;
    EXPECT_EQ(legacy.out, adif({e}));
    // err.txt and out.txt come from run_cli's own redirections. A Telvik folder in this list would
    // mean that the export had created it.
    EXPECT_EQ(testing::names_in(root), (std::vector<std::string>{"Marvok", "err.txt", "out.txt"}));

    // From here both folders hold a log, and the output must be Q9NEW from the data folder, not
    // Q9OLD from the legacy one.
    e.call = "Q9NEW";
    ASSERT_TRUE(save_log({e}));
    const auto held = DataFolderLock::acquire(dir());
    ASSERT_TRUE(held.held());
    const auto r = run("");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, adif({e}));
}

TEST_F(AdifCliTest, BadOptionsExitTwoWithUsage) {
    // Neither a.json nor b.json exists, yet the code is 2 and not the 1 of an unreadable file: the
    // usage error comes first.
    for (const char *args : {"--verbose", "a.json b.json", "-x"}) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("uso: telvik-cli adif"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace telvik
