/*
 * Writes a whole text to a file with the POSIX calls and turns a failed call's errno into a
 * message that begins with the path.
 */
#include "app/text_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace telvik {

namespace {

std::unexpected<std::string> failure(const std::filesystem::path &path, int error) {
    return std::unexpected(
        fmt::format("{}: {}", path.string(), std::generic_category().message(error)));
}

} // namespace

std::expected<void, std::string> write_text_file(const std::filesystem::path &path,
                                                 std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(path, errno);
    while (!text.empty()) {
        // One call may take only part of the text: with 10 bytes left and n = 4, the loop goes
        // round again for the other 6.
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Taken before close, which can change errno. A write of 0 bytes sets no errno, so EIO
            // is reported for it.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return failure(path, error);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a full disk only here.
    if (::close(fd) != 0)
        return failure(path, errno);
    return {};
}

} // namespace telvik
