#include "settings/safe_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/core.h>
#include <system_error>
#include <unistd.h>

namespace telvik {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Opens a fresh temporary file beside `path`. O_EXCL keeps two writers apart; the mode goes
// through the umask like any newly created file.
int open_temporary(const fs::path &path, fs::path &temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path;
        temp.replace_filename(fmt::format(".{}.tmp-{}-{}", path.filename().string(), ::getpid(),
                                          counter.fetch_add(1)));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::expected<std::string, std::string> read_whole_file(const fs::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno_text(errno));
    std::string content;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(errno_text(err));
        }
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool write_file_atomically(const fs::path &path, std::string_view content) {
    fs::path temp;
    const int fd = open_temporary(path, temp);
    if (fd < 0)
        return false;
    const bool written = write_all(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here changes nothing for the reader.
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<fs::path> set_aside(const fs::path &path) {
    std::error_code status_error;
    if (!fs::is_regular_file(fs::status(path, status_error)))
        return std::nullopt;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = path.stem().string(), ext = path.extension().string();
    for (int n = 1; n < 1000; ++n) {
        fs::path target = path;
        target.replace_filename(n == 1
                                    ? fmt::format("{}-illeggibile-{}{}", stem, stamp, ext)
                                    : fmt::format("{}-illeggibile-{}-{}{}", stem, stamp, n, ext));
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec)))
            continue;
        if (::rename(path.c_str(), target.c_str()) != 0)
            return std::nullopt;
        return target;
    }
    return std::nullopt;
}

} // namespace telvik
