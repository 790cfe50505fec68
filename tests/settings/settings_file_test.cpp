/*
 * Exercises the settings and log files in a real folder that the fixture provides. The tests cover
 * where data_dir places the folder and what it copies from a legacy one, then the save and load
 * cycle, then damaged files, and last writes that fail part-way. Loading reports trouble through
 * an optional notice string, which it empties when there is nothing to tell. The environment, the
 * working directory and the file size limit belong to the whole process, so changes to them are
 * scoped, undone or made in a forked child.
 */
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "data_folder_fixture.h"
#include "settings/qso_log.h"
#include "settings/safe_file.h"
#include "settings/settings.h"

namespace telvik {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::names_in;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

using DataDirTest = DataFolderTest;

TEST_F(DataDirTest, BaseFolderFollowsTheEnvironment) {
    const fs::path home = root / "home", xdg = root / "xdg";
    struct Case {
        const char *appdata, *xdg_data_home, *home_dir;
        fs::path expected;
    };
    // The cases below hold bare char pointers into these strings, so the strings must outlive the
    // loop.
    const std::string r = root.string(), x = xdg.string(), h = home.string();
    // The rows show the order of preference: APPDATA, then XDG_DATA_HOME, then .local/share under
    // HOME, then the working directory. A value that is empty, badly encoded or, for
    // XDG_DATA_HOME, relative is passed over and the next one is tried.
    for (const Case &c : std::initializer_list<Case>{
             {r.c_str(), x.c_str(), h.c_str(), root / "Telvik"},
             {nullptr, x.c_str(), h.c_str(), xdg / "Telvik"},
             {"", x.c_str(), h.c_str(), xdg / "Telvik"},     // empty counts as unset
             {"\xff", x.c_str(), h.c_str(), xdg / "Telvik"}, // not valid UTF-8
             {nullptr, "relative/dir", h.c_str(), home / ".local/share/Telvik"},
             {nullptr, nullptr, h.c_str(), home / ".local/share/Telvik"},
             {nullptr, nullptr, nullptr, fs::path(".") / "Telvik"},
         }) {
        const ScopedEnv a("APPDATA", c.appdata), b("XDG_DATA_HOME", c.xdg_data_home),
            d("HOME", c.home_dir);
        const fs::path cwd = fs::current_path();
        fs::current_path(root); // so the last case creates its folder inside the sandbox
        const fs::path got = data_dir();
        // The working directory is put back before the checks, so that a failure cannot leave
        // later tests running inside the sandbox.
        fs::current_path(cwd);
        EXPECT_EQ(got, c.expected);
        // The last case expects a relative path, which was created while root was the working
        // directory, so it is looked up under root.
        EXPECT_TRUE(fs::is_directory(c.expected.is_absolute() ? c.expected : root / c.expected));
    }
}

// A legacy folder with two files and a subfolder, beside the data folder that does not exist.
void make_legacy(const fs::path &base) {
    write_file(base / "Marvok" / "settings.json", "{\"my_call\":\"Q9OLD\"}");
    write_file(base / "Marvok" / "log.json", "[]");
    write_file(base / "Marvok" / "old" / "inner.txt", "x");
}

TEST_F(DataDirTest, FirstCreationCopiesTheLegacyFilesOnly) {
    make_legacy(root);
    EXPECT_EQ(data_dir(), dir());
    // The subfolder "old" is missing from the list because the copy takes plain files and does not
    // descend.
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"log.json", "settings.json"}));
    EXPECT_EQ(load_settings().my_call, "Q9OLD");
    // Once the folder exists the legacy folder is never looked at again.
    write_file(root / "Marvok" / "later.txt", "x");
    // With log.json gone and later.txt added, a second copy would show up as either name in the
    // data folder.
    fs::remove(dir() / "log.json");
    data_dir();
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"settings.json"}));
    EXPECT_EQ(names_in(root / "Marvok"),
              (std::vector<std::string>{"later.txt", "log.json", "old", "settings.json"}));
}

TEST_F(DataDirTest, LegacyCopyWorksUnderTheXdgBaseToo) {
    // With APPDATA unset, XDG_DATA_HOME points at the same root, so the expected data folder is
    // unchanged while the path to it goes through the other variable.
    const ScopedEnv a("APPDATA", nullptr), x("XDG_DATA_HOME", root.c_str());
    make_legacy(root);
    EXPECT_EQ(data_dir(), dir());
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"log.json", "settings.json"}));
}

TEST_F(DataDirTest, AnExistingDataFolderIgnoresTheLegacySettings) {
    fs::create_directories(dir());
    make_legacy(root);
    // The data folder exists but is empty, so the call sign Q9OLD from the legacy file must not
    // appear.
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_TRUE(names_in(dir()).empty());
}

using SettingsFileTest = DataFolderTest;

TEST_F(SettingsFileTest, SaveWritesThePrettyFormAndLoadReadsItBack) {
    Settings s;
    s.my_call = "Q9TEST";
    s.macros.pop_back();
    save_settings(s);
    EXPECT_EQ(read_file(dir() / "settings.json"), settings_pretty_json(s));
    // Starting from a non-empty notice shows that a successful load clears it instead of leaving
    // old text behind.
    std::string notice = "stale";
    EXPECT_EQ(load_settings(&notice), s);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"settings.json"}); // no temporary left
}

TEST_F(SettingsFileTest, MissingFilesGiveDefaultsSilently) {
    std::string a, b;
    EXPECT_EQ(load_settings(&a), Settings{});
    EXPECT_EQ(load_log(&b), std::vector<QsoEntry>{});
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "");
    EXPECT_TRUE(names_in(dir()).empty());
}

// An unusable file is moved aside, once, under a name with the UTC time, and the caller is
// told where; the next save then cannot overwrite the user's data.
TEST_F(SettingsFileTest, UnreadableFilesAreSetAsideWithANotice) {
    struct Case {
        const char *file;
        std::string content;
        std::function<bool(std::string *)> load; // true when the defaults came back
        std::function<void()> save;
        const char *notice_start;
    };
    // The contents are, in order, a key given twice, invalid UTF-8, a log entry holding just a
    // date, and an empty file. An empty log file counts as damaged, unlike a missing one, which
    // gives an empty log silently.
    const std::vector<Case> cases{
        {"settings.json", "{\"rev\":3,\"rev\":3}",
         [](std::string *n) { return load_settings(n) == Settings{}; },
         [] { save_settings(Settings{}); }, "Impostazioni illeggibili: spostate in "},
        {"settings.json", "{\"my_name\":\"\xff\"}",
         [](std::string *n) { return load_settings(n) == Settings{}; },
         [] { save_settings(Settings{}); }, "Impostazioni illeggibili: spostate in "},
        {"log.json", "[{\"date\":\"2024-05-01\"}]",
         [](std::string *n) { return load_log(n).empty(); }, [] { save_log({QsoEntry{}}); },
         "Registro illeggibile: spostato in "},
        {"log.json", "", [](std::string *n) { return load_log(n).empty(); }, [] { save_log({}); },
         "Registro illeggibile: spostato in "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // Each case needs an empty folder, or files set aside by the previous one would spoil the
        // count at the end.
        fs::remove_all(dir());
        write_file(dir() / c.file, c.content);
        std::string notice;
        EXPECT_TRUE(c.load(&notice));
        ASSERT_TRUE(notice.starts_with(c.notice_start)) << notice;
        // The path follows the fixed wording directly, so cutting off the prefix leaves the full
        // path of the moved file.
        const fs::path aside = notice.substr(std::strlen(c.notice_start));
        EXPECT_EQ(aside.parent_path(), dir());
        const std::string stem = fs::path(c.file).stem().string();
        EXPECT_TRUE(std::regex_match(aside.filename().string(),
                                     std::regex(stem + R"(-illeggibile-\d{8}T\d{6}Z\.json)")))
            << aside;
        EXPECT_EQ(read_file(aside), c.content);
        EXPECT_FALSE(fs::exists(dir() / c.file));
        // Told once: the next start finds no file.
        EXPECT_TRUE(c.load(&notice));
        EXPECT_EQ(notice, "");
        c.save();
        EXPECT_EQ(read_file(aside), c.content);
        // Two names remain: the copy set aside and the freshly saved file.
        EXPECT_EQ(names_in(dir()).size(), 2u);
    }
}

TEST_F(SettingsFileTest, SettingAsideNeverOverwritesAnEarlierCopy) {
    std::vector<fs::path> asides;
    // The three calls can fall within the same second, where names built from the time alone would
    // be equal. Each call must still give a path of its own with its content intact.
    for (int i = 0; i < 3; ++i) {
        write_file(dir() / "log.json", "broken " + std::to_string(i));
        const auto aside = set_aside(dir() / "log.json");
        ASSERT_TRUE(aside);
        asides.push_back(*aside);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read_file(asides[static_cast<std::size_t>(i)]), "broken " + std::to_string(i));
}

// Runs `write` in a child process whose files may not grow beyond `limit` bytes, so the
// write fails part-way through like on a full disk. Returns the child's exit status.
int with_file_size_limit(rlim_t limit, const std::function<void()> &write) {
    // The limit is set in a child because a lowered hard limit generally cannot be raised again,
    // and the test process still has files to write.
    const pid_t pid = ::fork();
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which is the path under test.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The result of the save is not looked at. The child exits with 0 as long as the save
        // returns, and the caller judges by the files on disk.
        write();
        ::_exit(0);
    }
    // This is the raw wait status, not just the exit code, so 0 means a normal exit with code 0
    // and a crash gives something else.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(SettingsFileTest, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
    std::vector<QsoEntry> log(2);
    log[0].call = "Q9OLD";
    save_log(log);
    Settings s;
    s.my_call = "Q9OLD";
    save_settings(s);
    const std::string old_log = read_file(dir() / "log.json");
    const std::string old_settings = read_file(dir() / "settings.json");

    std::vector<QsoEntry> big(1000);
    Settings changed;
    changed.my_call = "Q9NEW";
    // The assertion below confirms this for the settings. The log has 1000 entries, so even a few
    // bytes for each would exceed 1000 bytes.
    const rlim_t limit = 1000; // smaller than either new file
    ASSERT_GT(settings_pretty_json(changed).size(), limit);
    EXPECT_EQ(with_file_size_limit(limit, [&] { save_log(big); }), 0);
    EXPECT_EQ(with_file_size_limit(limit, [&] { save_settings(changed); }), 0);

    EXPECT_EQ(read_file(dir() / "log.json"), old_log);
    EXPECT_EQ(read_file(dir() / "settings.json"), old_settings);
    // The exact list also proves that no half-written temporary stays behind.
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"log.json", "settings.json"}));
    // The parent folder does not exist, so the write reports failure instead of creating it.
    EXPECT_FALSE(write_file_atomically(root / "missing" / "x.json", "{}"));
}

} // namespace
} // namespace telvik
