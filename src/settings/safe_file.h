#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and writes for the data folder, made so that no failure can cost the user a
// file: writes never leave a half-written file behind, and a file we cannot use is moved aside
// rather than overwritten.
namespace telvik {

// Far above any real settings file or log; a file beyond it is taken for something else (a
// link to a device, a file of another program) rather than read until memory runs out.
inline constexpr std::uintmax_t DATA_FILE_LIMIT = std::uintmax_t{256} << 20;

// The whole content of a regular file of at most `limit` bytes, or the system's error text (a
// named pipe, a device or a folder is refused at once, without waiting for a writer).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path &path,
                                                        std::uintmax_t limit = DATA_FILE_LIMIT);

// A file being replaced: what is written goes to a temporary file in the same folder, and only
// `commit` puts it in the target's place (flushed to the disk, then renamed over the old file),
// so the old file stays whole until the new one is complete. When the target is a symbolic link
// the file it points to is replaced and the link stays; an existing file keeps its permissions.
// Dropped without a successful commit, the temporary is removed and the old file is untouched.
// A target that is a device or a pipe is written directly (it cannot be replaced), a folder is
// refused. Errors are the system's text.
class ReplacementFile {
public:
    static std::expected<ReplacementFile, std::string> open(const std::filesystem::path &path);
    ReplacementFile(ReplacementFile &&other) noexcept;
    ReplacementFile &operator=(ReplacementFile &&other) noexcept;
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;
    ~ReplacementFile();

    // Appends `bytes`; after a failure every later write and the commit fail with its text.
    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> commit();

private:
    ReplacementFile(std::filesystem::path target, std::filesystem::path temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    void discard();

    std::filesystem::path target_, temp_;
    int fd_ = -1;
    int error_ = 0; // errno of the first failed write
};

// Replaces the file with `content` through a ReplacementFile.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path &path,
                                                       std::string_view content);

// Removes the temporary files that write_file_atomically leaves behind when the program is
// killed in the middle of a write (".<name>.tmp-<pid>-<n>" beside the file). Only for a folder
// no other writer uses at the same time.
void remove_stale_temporaries(const std::filesystem::path &folder);

// Renames whatever exists at `path` (a file, a folder, a link: it is not followed) aside as
// "<stem>-illeggibile-<UTC time><ext>" in the same folder (with a counter when that name is
// taken); the new path, or the system's error text when the rename failed.
std::expected<std::filesystem::path, std::string> set_aside(const std::filesystem::path &path);

// A data file as the loaders find it.
struct DataFileRead {
    bool present = false;            // something exists at the path (not a link to a missing file)
    std::optional<std::string> text; // its content, when it is a readable regular file
};
DataFileRead read_data_file(const std::filesystem::path &path);

// An unusable data file after the attempt to move it out of the way of the next save.
struct SetAside {
    std::string notice; // what the operator is told, once
    bool kept = false;  // it could not be moved: the file must not be overwritten
    std::string error;  // then: why
};
// `moved` and `stuck` are the notice formats: "{}" is the new path, or the system's text.
SetAside set_aside_with_notice(const std::filesystem::path &path, std::string_view moved,
                               std::string_view stuck);

} // namespace telvik
