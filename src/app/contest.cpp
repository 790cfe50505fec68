/*
 * Works out the contest parts of a contact: what is sent in place of the placeholders, and whether
 * a callsign has been worked before. The expansion functions read the settings and leave the
 * serial number as it is. Both duplicate checks reduce the frequency to its band name and ignore
 * case and surrounding blanks in callsigns. is_duplicate scans the log on each call, while
 * DuplicateIndex keeps a set of callsigns between calls and depends on its caller passing a
 * version that changes with the log's content.
 */
#include "app/contest.h"

#include "text/words.h"

#include <fmt/format.h>

namespace telvik {

namespace {

// Every occurrence, scanning on after each replacement so a value holding the placeholder
// itself is not expanded again.
void replace_all(std::string &text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `call` (already trimmed and upper case) against a stored callsign, blanks and case aside.
std::string normalised_call(std::string_view call) {
    std::string out(trim_white(call));
    for (char &c : out)
        c = upper(c);
    return out;
}

// Only `stored` is cleaned here, in place and without a copy; `call` must come from
// normalised_call. So "Q0DEMO" matches a stored " q0demo ", but a lower-case `call` would match
// nothing.
bool same_call(std::string_view call, std::string_view stored) {
    stored = trim_white(stored);
    if (stored.size() != call.size())
        return false;
    for (std::size_t i = 0; i < call.size(); ++i)
        if (upper(stored[i]) != call[i])
            return false;
    return true;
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
    replace_all(text, "<EXCH>", sent_exchange(s));
    replace_all(text, "<NR>", serial_text(s.contest_serial));
}

bool is_duplicate(const std::vector<QsoEntry> &log, std::string_view call, double freq_khz,
                  std::string_view contest) {
    const std::string_view band = adif_band(freq_khz);
    const std::string wanted = normalised_call(call);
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
    if (band.empty())
        return false;
    // Comparing bands rather than frequencies keeps the set while tuning within a band: from 14080
    // to 14085 kHz nothing is rebuilt, while 7040 kHz is another band and gathers the callsigns
    // again.
    if (!built_ || size_ != log.size() || version_ != version || band_ != band ||
        contest_ != contest) {
        calls_.clear();
        for (const QsoEntry &e : log)
            if ((contest.empty() || e.contest == contest) && adif_band(e.freq_khz) == band)
                calls_.insert(normalised_call(e.call));
        // Entries with a blank callsign normalise to the empty string; without this an empty call
        // field would count as a duplicate.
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
