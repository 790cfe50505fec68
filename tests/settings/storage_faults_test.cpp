#include "settings/qso_log.h"
#include "settings/safe_file.h"
#include "settings/settings.h"

#include "data_folder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvik {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::names_in;
using testing::read_file;
using testing::write_file;

class StorageFaults : public DataFolderTest {};

// Loads the data file named (the log or the settings) and says whether it came back empty (no
// entries, the defaults), with the loader's notice and whether the file must be kept.
bool loads_empty(std::string_view file, std::string &notice, bool &kept) {
    if (file == "log.json")
        return load_log(&notice, &kept).empty();
    return load_settings(&notice, &kept) == Settings{};
}

// What may stand where a data file belongs. None may hang the start, fill the memory or be
// destroyed: each is moved aside as it is (a link stays a link), told once, and the next save
// writes a fresh file.
TEST_F(StorageFaults, AnythingButAReadableRegularFileIsSetAsideWithANotice) {
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;
    };
    const Case cases[] = {
        {"folder", [](const fs::path &p) { fs::create_directories(p / "inside"); }},
        {"named pipe", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }},
        {"beyond the size limit",
         [](const fs::path &p) {
             write_file(p, "[]");
             ASSERT_EQ(::truncate(p.c_str(), DATA_FILE_LIMIT + 1), 0); // sparse
         }},
    };
    for (const Case &c : cases) {
        for (const char *file : {"log.json", "settings.json"}) {
            SCOPED_TRACE(std::string(c.name) + " " + file);
            fs::remove_all(dir());
            fs::create_directories(dir());
            c.make(dir() / file);
            std::string notice;
            bool kept = true;
            const bool log = std::strcmp(file, "log.json") == 0;
            EXPECT_TRUE(loads_empty(file, notice, kept));
            EXPECT_FALSE(kept);
            const std::string start = log ? "Registro illeggibile: spostato in "
                                          : "Impostazioni illeggibili: spostate in ";
            ASSERT_TRUE(notice.starts_with(start)) << notice;
            const fs::path aside = notice.substr(start.size());
            EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / file)));
            EXPECT_TRUE(log ? save_log({}).has_value() : save_settings(Settings{}).has_value());
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / file)));
        }
    }
}

// Through a link the file it points to is written (the link stays), with its permissions.
TEST_F(StorageFaults, SavingThroughALinkWritesItsTargetAndKeepsTheMode) {
    fs::create_directories(dir());
    const fs::path elsewhere = root / "sync" / "log.json";
    write_file(elsewhere, "[]");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0640), 0);
    fs::create_symlink(elsewhere, dir() / "log.json");
    std::vector<QsoEntry> log(1);
    log[0].call = "Q9LINK";
    ASSERT_TRUE(save_log(log));
    EXPECT_TRUE(fs::is_symlink(dir() / "log.json"));
    EXPECT_EQ(read_file(elsewhere), log_to_json(log));
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(load_log(), log);

    // A plain file keeps its mode too.
    write_file(dir() / "settings.json", "{}");
    ASSERT_EQ(::chmod((dir() / "settings.json").c_str(), 0600), 0);
    ASSERT_TRUE(save_settings(Settings{}));
    ASSERT_EQ(::stat((dir() / "settings.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A link to a file not made yet (a synchronised folder before its first file) reads as no file
// and is written through like any other link: the link stays, its target is made.
TEST_F(StorageFaults, ADanglingLinkIsWhereTheFileIsMade) {
    for (const char *file : {"log.json", "settings.json"}) {
        SCOPED_TRACE(file);
        fs::remove_all(root / "sync");
        fs::remove_all(dir());
        fs::create_directories(dir());
        fs::create_directories(root / "sync");
        const fs::path target = root / "sync" / file;
        fs::create_symlink(target, dir() / file);
        std::string notice;
        bool kept = true;
        const bool log = std::strcmp(file, "log.json") == 0;
        EXPECT_TRUE(loads_empty(file, notice, kept));
        EXPECT_EQ(notice, "");
        EXPECT_FALSE(kept);
        EXPECT_EQ(names_in(dir()), std::vector<std::string>{file}); // nothing set aside
        std::vector<QsoEntry> entries(1);
        entries[0].call = "Q9LINK";
        ASSERT_TRUE(log ? save_log(entries).has_value() : save_settings(Settings{}).has_value());
        EXPECT_TRUE(fs::is_symlink(dir() / file));
        EXPECT_EQ(read_file(target), log ? log_to_json(entries) : settings_pretty_json(Settings{}));
    }
}

TEST_F(StorageFaults, FailedSavesGiveTheSystemText) {
    fs::create_directories(dir() / "log.json"); // a folder cannot be replaced by a file
    const auto log = save_log({QsoEntry{}});
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error(), "Is a directory");
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"log.json"}); // no temporary left
}

// As an ordinary user (root may rename anything): an unreadable log in a folder that may not
// be changed cannot be moved aside, so the operator is told and the file is never written.
TEST_F(StorageFaults, ALogThatCannotBeMovedAsideIsKeptAndSaidSo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take the part of an ordinary user";
    write_file(dir() / "log.json", "[{\"call\":\"Q9OLD\"}]");
    ASSERT_EQ(::chmod((dir() / "log.json").c_str(), 0000), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0555), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        std::string notice;
        bool kept = false;
        const bool empty = load_log(&notice, &kept).empty();
        [[maybe_unused]] const auto n = ::write(out[1], notice.data(), notice.size());
        ::_exit(empty && kept ? 0 : 1);
    }
    ::close(out[1]);
    std::string notice;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        notice.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(dir().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << notice;
    EXPECT_EQ(notice, "Registro illeggibile e non spostato (Permission denied): il file resta "
                      "com'è e non verrà sovrascritto");
    EXPECT_EQ(read_file(dir() / "log.json"), "[{\"call\":\"Q9OLD\"}]");
}

// Only the temporaries of our own naming whose writer is gone: a running writer's file, other
// hidden files and the data stay.
TEST_F(StorageFaults, StaleTemporariesAreRemoved) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    for (const std::string &name : std::vector<std::string>{
             ".log.json.tmp-" + dead + "-0", ".settings.json.tmp-" + dead + "-12",
             ".log.json.tmp-" + alive + "-0", ".log.json.tmp-x-0", ".hidden", "log.json",
             "log.json.tmp-" + dead + "-0"})
        write_file(dir() / name, "half");
    remove_stale_temporaries(dir());
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{".hidden", ".log.json.tmp-" + alive + "-0",
                                                         ".log.json.tmp-x-0", "log.json",
                                                         "log.json.tmp-" + dead + "-0"}));
}

TEST_F(StorageFaults, OneWindowPerDataFolder) {
    fs::create_directories(dir());
    auto first = DataFolderLock::acquire(dir());
    EXPECT_TRUE(first.held());
    // Another process, as a second window would be.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const auto second = DataFolderLock::acquire(dir());
        ::_exit(second.busy() && !second.held() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first = DataFolderLock{};
    const auto again = DataFolderLock::acquire(dir());
    EXPECT_TRUE(again.held());
    EXPECT_FALSE(again.busy());
    // A folder that cannot be locked at all does not stop the window.
    const auto missing = DataFolderLock::acquire(root / "missing");
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.busy());
}

} // namespace
} // namespace telvik
