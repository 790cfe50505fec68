/*
 * Gives tests a private data folder by changing the APPDATA variable of the process, which child
 * processes inherit. DataFolderTest makes a temporary folder, points APPDATA at it through
 * ScopedEnv, and undoes both at the end of the test. The helpers read, write and list files there.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace telvik::testing {

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
public:
    // A null value removes the variable. Objects for the same variable must end in the reverse
    // order of their creation, or an older value comes back too early.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer from getenv.
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set, which differs from set but empty.
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline void write_file(const std::filesystem::path &path, const std::string &content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that is missing or can't be opened gives an empty string, not an error.
inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// File names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh temporary folder that APPDATA points at, so the data folder is `root / "Telvik"`.
class DataFolderTest : public ::testing::Test {
protected:
    DataFolderTest() {
        // mkdtemp overwrites the six X characters in place, so the string holds the real name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-settings-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
        appdata.emplace("APPDATA", root.c_str());
    }
    ~DataFolderTest() override {
        appdata.reset();
        // With an error code remove_all reports failure without throwing a filesystem_error, which
        // would end the program in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path dir() const { return root / "Telvik"; }

    std::filesystem::path root;
    // Optional because it can be set only once root is known.
    std::optional<ScopedEnv> appdata;
};

} // namespace telvik::testing
