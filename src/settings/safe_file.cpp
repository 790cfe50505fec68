#include "settings/safe_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace telvik {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";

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
        if (n == 0) {
            errno = EIO;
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
        temp.replace_filename(fmt::format(".{}{}{}-{}", path.filename().string(), TEMP_MARK,
                                          ::getpid(), counter.fetch_add(1)));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The file a chain of symbolic links ends at (the path itself when it is no link). A loop or an
// unreadable link ends the walk where it stands.
fs::path link_target(fs::path path) {
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec)
            return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// A whole decimal number, the whole text.
std::optional<long long> whole_number(std::string_view text) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

// The writer's process of a name ".<name>.tmp-<pid>-<n>", or nothing for any other name.
std::optional<long long> temporary_owner(std::string_view name) {
    if (!name.starts_with('.'))
        return std::nullopt;
    const auto mark = name.rfind(TEMP_MARK);
    if (mark == std::string_view::npos || mark < 2)
        return std::nullopt;
    const std::string_view rest = name.substr(mark + TEMP_MARK.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || !whole_number(rest.substr(dash + 1)))
        return std::nullopt;
    return whole_number(rest.substr(0, dash));
}

} // namespace

std::expected<std::string, std::string> read_whole_file(const fs::path &path,
                                                        std::uintmax_t limit) {
    // Without O_NONBLOCK a named pipe would wait here for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(errno_text(errno));
    const auto fail = [fd](std::string text) {
        ::close(fd);
        return std::unexpected(std::move(text));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno_text(errno));
    if (S_ISDIR(st.st_mode))
        return fail(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail("non è un file regolare");
    if (static_cast<std::uintmax_t>(st.st_size) > limit)
        return fail(fmt::format("file troppo grande ({} byte)", st.st_size));
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno_text(errno));
        }
        // A file that grows while it is read is still held to the limit.
        if (content.size() + static_cast<std::size_t>(n) > limit)
            return fail("file troppo grande");
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::expected<ReplacementFile, std::string> ReplacementFile::open(const fs::path &link) {
    fs::path path = link_target(link);
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return std::unexpected(errno_text(EISDIR));
    // A device or a pipe is written as it is: renaming over it would put a plain file in the
    // place of /dev/full or of a reader's pipe.
    if (exists && !S_ISREG(old.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(errno_text(errno));
        return ReplacementFile(std::move(path), {}, fd);
    }
    fs::path temp;
    const int fd = open_temporary(path, temp);
    if (fd < 0)
        return std::unexpected(errno_text(errno));
    // The replacement takes over the old file's permissions (and, where allowed, its owner).
    if (exists) {
        // A failure of either is not worth losing the save over: the content matters more.
        (void)::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                errno = 0;
    }
    return ReplacementFile(std::move(path), std::move(temp), fd);
}

ReplacementFile::ReplacementFile(ReplacementFile &&other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

ReplacementFile &ReplacementFile::operator=(ReplacementFile &&other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    fd_ = -1;
}

std::expected<void, std::string> ReplacementFile::write(std::string_view bytes) {
    if (fd_ < 0)
        return std::unexpected(errno_text(EBADF));
    if (error_ == 0 && !write_all(fd_, bytes))
        error_ = errno;
    if (error_ != 0)
        return std::unexpected(errno_text(error_));
    return {};
}

std::expected<void, std::string> ReplacementFile::commit() {
    if (fd_ < 0)
        return std::unexpected(errno_text(EBADF));
    int err = error_;
    if (temp_.empty()) { // a device or a pipe: nothing to flush or rename
        if (::close(std::exchange(fd_, -1)) != 0 && err == 0)
            err = errno;
        if (err != 0)
            return std::unexpected(errno_text(err));
        return {};
    }
    if (err == 0 && ::fsync(fd_) != 0)
        err = errno;
    // Some file systems report a full disk only when the file is closed.
    if (::close(std::exchange(fd_, -1)) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp_.c_str());
        return std::unexpected(errno_text(err));
    }
    // Make the rename itself durable; a failure here changes nothing for the reader.
    fs::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> write_file_atomically(const fs::path &path,
                                                       std::string_view content) {
    auto file = ReplacementFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    if (auto written = file->write(content); !written)
        return written;
    return file->commit();
}

void remove_stale_temporaries(const fs::path &folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const auto owner = temporary_owner(it->path().filename().native());
        std::error_code entry_error;
        if (!owner || !it->is_regular_file(entry_error))
            continue;
        // A writer that still runs keeps its file; our own process has none in flight here.
        const bool alive = *owner != ::getpid() && *owner > 0 && *owner <= INT32_MAX &&
                           (::kill(static_cast<pid_t>(*owner), 0) == 0 || errno == EPERM);
        if (!alive)
            fs::remove(it->path(), entry_error);
    }
}

std::expected<fs::path, std::string> set_aside(const fs::path &path) {
    std::error_code status_error;
    if (!fs::exists(fs::symlink_status(path, status_error)))
        return std::unexpected(errno_text(ENOENT));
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
            return std::unexpected(errno_text(errno));
        return target;
    }
    return std::unexpected(errno_text(EEXIST));
}

DataFileRead read_data_file(const fs::path &path) {
    DataFileRead result;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // A folder we may not look into counts as present: its files may be there.
    result.present = fs::exists(status) || (ec && ec != std::errc::no_such_file_or_directory);
    // A link to a file not made yet is the place the file is to be written: nothing to read
    // and nothing to set aside (a loop of links stays present, and unusable).
    if (result.present && fs::is_symlink(status)) {
        std::error_code target_error;
        const auto target = fs::status(path, target_error);
        if (!fs::exists(target) &&
            (!target_error || target_error == std::errc::no_such_file_or_directory))
            result.present = false;
    }
    if (!result.present)
        return result;
    if (auto text = read_whole_file(path))
        result.text = *std::move(text);
    return result;
}

SetAside set_aside_with_notice(const fs::path &path, std::string_view moved,
                               std::string_view stuck) {
    SetAside result;
    if (auto aside = set_aside(path)) {
        result.notice = fmt::format(fmt::runtime(moved), aside->string());
    } else {
        result.kept = true;
        result.error = aside.error();
        result.notice = fmt::format(fmt::runtime(stuck), aside.error());
    }
    return result;
}

} // namespace telvik
