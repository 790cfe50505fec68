#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// One contact of the log. Fields are in the order of the log file.
struct QsoEntry {
    std::string date, time; // UTC, "%Y-%m-%d" and "%H:%M"
    std::string call, name, qth;
    std::string rst_sent = "599", rst_rcvd = "599";
    double freq_khz = 0.0;
    std::string note;
    // Contest contacts only: the exchanges and the contest's name. Each key is written only
    // when not empty, so other entries keep the nine keys that every reader knows.
    std::string exch_sent{}, exch_rcvd{}, contest{};
    bool operator==(const QsoEntry &) const = default;
};

// The log of the data folder's "log.json", oldest first; empty when it is missing or
// unusable. An unusable file (malformed, unreadable, a folder, not a regular file, beyond the
// size limit) is first renamed aside so that the next save cannot destroy it, and `notice`,
// when given, then receives "Registro illeggibile: spostato in {}" with the new path. When it
// cannot be moved, the notice says so and `keep_file` is set: the caller must not save over
// it. The notice is left empty otherwise.
std::vector<QsoEntry> load_log(std::string *notice = nullptr, bool *keep_file = nullptr);
// The same for the files of `folder` (made by the caller).
std::vector<QsoEntry> load_log(const std::filesystem::path &folder, std::string *notice = nullptr,
                               bool *keep_file = nullptr);

// Writes "log.json" in the pretty form, atomically; the system's text on failure.
std::expected<void, std::string> save_log(const std::vector<QsoEntry> &log);
std::expected<void, std::string> save_log(const std::filesystem::path &folder,
                                          const std::vector<QsoEntry> &log);

// Reads a log text: every key of every entry required, other keys ignored, any fault rejects
// the whole text.
std::optional<std::vector<QsoEntry>> log_from_json(std::string_view text);
std::string log_to_json(const std::vector<QsoEntry> &log); // the pretty file text

// The log as ADIF tagged text (version 3.1.4).
std::string adif(const std::vector<QsoEntry> &log);
// One entry's ADIF record: its fields and "<EOR>", then a line feed.
std::string adif_record(const QsoEntry &e);
// The ADIF band of a frequency ("20m"), or "" when it lies in no band.
std::string_view adif_band(double freq_khz);

} // namespace telvik
