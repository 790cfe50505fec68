/*
 * Keeps the settings, the log and appended text files in one folder by handing each request to the
 * free functions with the folder's path. The path is worked out at each use, so a chosen folder
 * deleted meanwhile is made again.
 */
#include "app/folder_storage.h"

#include <fstream>
#include <system_error>

namespace telvik {

std::filesystem::path FolderStorage::folder() const {
    if (!folder_)
        return data_dir();
    std::error_code ec;
    // A failure is not reported here; the read or write that follows meets it.
    std::filesystem::create_directories(*folder_, ec);
    return *folder_;
}

Settings FolderStorage::load_settings(std::string &notice, bool &keep_file) {
    return telvik::load_settings(folder(), &notice, &keep_file);
}

std::expected<void, std::string> FolderStorage::save_settings(const Settings &settings) {
    return telvik::save_settings(folder(), settings);
}

std::vector<QsoEntry> FolderStorage::load_log(std::string &notice, bool &keep_file) {
    return telvik::load_log(folder(), &notice, &keep_file);
}

std::expected<void, std::string> FolderStorage::save_log(const std::vector<QsoEntry> &log) {
    return telvik::save_log(folder(), log);
}

void FolderStorage::append_text(const std::string &name, std::string_view text) {
    // Binary mode keeps line feeds as they are on every system.
    std::ofstream file(folder() / name, std::ios::app | std::ios::binary);
    if (file)
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace telvik
