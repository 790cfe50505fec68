/*
 * Fills the serial number and exchange into contest texts, and tells whether a callsign was
 * already worked on a band. Both duplicate checks compare normalised callsigns and band names, not
 * frequencies. One scans the log at each call; the other keeps a set for one band and contest and
 * rebuilds it when its stored key no longer matches.
 */
#include "app/contest.h"

#include "text/words.h"

#include <fmt/format.h>

namespace telvik {

namespace {

// A callsign as duplicates compare it: blanks at the ends and letter case aside.
std::string normalised_call(std::string_view call) {
    return upper_case(trim_white(call));
}

// `call` (already normalised) against a stored callsign.
bool same_call(std::string_view call, std::string_view stored) {
    return normalised_call(stored) == call;
}

} // namespace

std::string contest_name(const Settings &s) {
    return std::string(trim_white(s.contest));
}

std::string serial_text(std::uint32_t serial) {
    return fmt::format("{:03}", serial);
}

std::string sent_exchange(const Settings &s) {
    std::string exch = s.contest_exchange;
    replace_all(exch, "<NR>", serial_text(s.contest_serial));
    return exch;
}

void expand_contest_placeholders(std::string &text, const Settings &s) {
    if (contest_name(s).empty())
        return;
    // The exchange arrives with its own number filled in: with exchange "599 <NR>" and serial 7,
    // "<EXCH> <NR>" becomes "599 007 007".
    replace_all(text, "<EXCH>", sent_exchange(s));
    replace_all(text, "<NR>", serial_text(s.contest_serial));
}

bool is_duplicate(const std::vector<QsoEntry> &log, std::string_view call, double freq_khz,
                  std::string_view contest) {
    const std::string_view band = adif_band(freq_khz);
    const std::string wanted = normalised_call(call);
    // Without the band test, two frequencies outside every band would compare equal as empty
    // names.
    if (band.empty() || wanted.empty())
        return false;
    // Asked several times a frame: the cheap tests first, the band only for the same call.
    for (const QsoEntry &e : log) {
        if (!contest.empty() && e.contest != contest)
            continue;
        if (same_call(wanted, e.call) && adif_band(e.freq_khz) == band)
            return true;
    }
    return false;
}

bool DuplicateIndex::contains(const std::vector<QsoEntry> &log, std::uint64_t version,
                              std::string_view call, double freq_khz, std::string_view contest) {
    const std::string_view band = adif_band(freq_khz);
    // Leaving before the key test keeps the gathered set for when the frequency returns to its
    // band.
    if (band.empty())
        return false;
    // An entry edited in place leaves the size unchanged, so only the version reveals it.
    if (!built_ || size_ != log.size() || version_ != version || band_ != band ||
        contest_ != contest) {
        calls_.clear();
        for (const QsoEntry &e : log)
            if ((contest.empty() || e.contest == contest) && adif_band(e.freq_khz) == band)
                calls_.insert(normalised_call(e.call));
        // Entries with a blank callsign normalise to an empty string; dropping it makes a blank
        // query answer false, as in is_duplicate.
        calls_.erase(std::string());
        built_ = true;
        size_ = log.size();
        version_ = version;
        band_ = band;
        contest_ = contest;
    }
    return calls_.contains(normalised_call(call));
}

} // namespace telvik
