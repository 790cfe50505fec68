#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "settings/qso_log.h"
#include "settings/settings.h"

// Contest operation: the placeholders of the serial number and the exchange, and duplicates.
namespace telvik {

// The contest being worked, as the log keeps it: the name without blanks around it; empty when
// not in a contest.
std::string contest_name(const Settings &s);

// A serial number as sent: three digits at least ("001", "1234").
std::string serial_text(std::uint32_t serial);

// The exchange to send with its own placeholders expanded ("599 <NR>" gives "599 001").
std::string sent_exchange(const Settings &s);

// In a contest, every "<EXCH>" becomes the exchange to send and then every "<NR>" the next
// serial number; outside a contest both stay as typed. Expanding never advances the number.
void expand_contest_placeholders(std::string &text, const Settings &s);

// True when `call` (blanks around it and letter case ignored) is already in `log` on the band
// of `freq_khz`; with a contest name, only that contest's entries count. A frequency in no
// band never makes a duplicate.
bool is_duplicate(const std::vector<QsoEntry> &log, std::string_view call, double freq_khz,
                  std::string_view contest);

// The same question asked many times a frame, answered from the callsigns worked on one band
// (and contest), gathered again only when the log, the band or the contest changed. The log
// counts as changed when its size or `version` (bumped by whoever edits it) differs.
class DuplicateIndex {
public:
    bool contains(const std::vector<QsoEntry> &log, std::uint64_t version, std::string_view call,
                  double freq_khz, std::string_view contest);

private:
    std::size_t size_ = 0;
    std::uint64_t version_ = 0;
    std::string band_, contest_;
    bool built_ = false;
    std::unordered_set<std::string> calls_;
};

} // namespace telvik
