#pragma once

#include "app/folder_storage.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace telvik::test {

// A fresh folder for the life of a test, with the application's storage in its "Telvik"
// subfolder, so no test sees the user's files.
class TempAppData {
public:
    TempAppData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-app-XXXXXX");
        root_ = mkdtemp(pattern.data());
    }
    ~TempAppData() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempAppData(const TempAppData &) = delete;
    TempAppData &operator=(const TempAppData &) = delete;

    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path data() const { return root_ / "Telvik"; }
    std::shared_ptr<Storage> storage() const { return std::make_shared<FolderStorage>(data()); }

private:
    std::filesystem::path root_;
};

// APPDATA pointed at a TempAppData for as long as this lives: for telvik-cli, which finds the
// data folder through the environment, run as a child process.
class AppDataEnvironment {
public:
    explicit AppDataEnvironment(const TempAppData &data) {
        if (const char *old = std::getenv("APPDATA"))
            old_ = old;
        setenv("APPDATA", data.root().c_str(), 1);
    }
    ~AppDataEnvironment() {
        if (old_)
            setenv("APPDATA", old_->c_str(), 1);
        else
            unsetenv("APPDATA");
    }
    AppDataEnvironment(const AppDataEnvironment &) = delete;
    AppDataEnvironment &operator=(const AppDataEnvironment &) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace telvik::test
