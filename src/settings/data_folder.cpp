#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "settings/settings.h"
#include "text/utf8.h"

namespace telvik {

namespace fs = std::filesystem;

namespace {

// An environment value that can serve as a folder name: set, not empty, valid UTF-8.
std::optional<std::string> env_folder(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0')
        return std::nullopt;
    const std::string_view text(v);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8_length(text, i);
        if (len == 0)
            return std::nullopt;
        i += len;
    }
    return std::string(text);
}

fs::path base_folder() {
    if (auto appdata = env_folder("APPDATA"))
        return *appdata;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = env_folder("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return *xdg;
    if (auto home = env_folder("HOME"))
        return fs::path(*home) / ".local" / "share";
    return ".";
}

// Copies the regular files (not the subfolders) of the legacy folder; every failure is
// skipped, the legacy folder is left as it is.
void copy_legacy_files(const fs::path &legacy, const fs::path &dir) {
    std::error_code ec;
    fs::directory_iterator it(legacy, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        std::error_code entry_error;
        if (it->is_regular_file(entry_error))
            fs::copy_file(it->path(), dir / it->path().filename(), entry_error);
    }
}

} // namespace

fs::path data_dir_path() {
    return base_folder() / "Telvik";
}

fs::path legacy_dir_path() {
    return base_folder() / "Marvok";
}

fs::path data_dir() {
    const fs::path base = base_folder();
    const fs::path dir = base / "Telvik";
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    if (ec || !fs::exists(status)) {
        fs::create_directories(dir, ec);
        copy_legacy_files(base / "Marvok", dir);
    }
    fs::create_directories(dir, ec);
    return dir;
}

DataFolderLock DataFolderLock::acquire(const fs::path &dir) {
    DataFolderLock lock;
    // The folder itself carries the lock, so nothing new appears in it. Not inherited by
    // programs started from here.
    lock.fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd_ < 0)
        return lock;
    while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        lock.busy_ = errno == EWOULDBLOCK;
        ::close(lock.fd_);
        lock.fd_ = -1;
        break;
    }
    return lock;
}

DataFolderLock::DataFolderLock(DataFolderLock &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_) {}

DataFolderLock &DataFolderLock::operator=(DataFolderLock &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        busy_ = other.busy_;
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

} // namespace telvik
