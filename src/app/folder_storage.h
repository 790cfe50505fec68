#pragma once

#include "app/platform.h"

#include <filesystem>
#include <optional>

namespace telvik {

// The application's files in a folder: the data folder (data_dir(), looked up afresh at every
// use) or a folder of the caller's choosing.
class FolderStorage final : public Storage {
public:
    FolderStorage() = default;
    explicit FolderStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Settings load_settings(std::string &notice, bool &keep_file) override;
    std::expected<void, std::string> save_settings(const Settings &settings) override;
    std::vector<QsoEntry> load_log(std::string &notice, bool &keep_file) override;
    std::expected<void, std::string> save_log(const std::vector<QsoEntry> &log) override;
    void append_text(const std::string &name, std::string_view text) override;

private:
    // The folder, made when missing.
    std::filesystem::path folder() const;

    std::optional<std::filesystem::path> folder_;
};

} // namespace telvik
