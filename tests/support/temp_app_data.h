#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace telvik::test {

// APPDATA pointed at a fresh folder for the life of a test, so no test sees the user's files.
class TempAppData {
public:
    TempAppData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-app-XXXXXX");
        root_ = mkdtemp(pattern.data());
        if (const char *old = std::getenv("APPDATA"))
            old_ = old;
        setenv("APPDATA", root_.c_str(), 1);
    }
    ~TempAppData() {
        if (old_)
            setenv("APPDATA", old_->c_str(), 1);
        else
            unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path data() const { return root_ / "Telvik"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

} // namespace telvik::test
