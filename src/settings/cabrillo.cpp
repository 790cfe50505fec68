/*
 * Renders the contacts of one contest as Cabrillo text. cabrillo() goes over the log twice: the
 * first pass finds the longest callsign worked, the second builds each QSO line in one reused
 * string. Both passes choose entries with in_contest(), so the column width depends only on
 * contacts that are written. The append helpers put a space in front of each field, so their
 * callers add no separators.
 */
#include "settings/cabrillo.h"

#include "settings/settings.h"
#include "text/words.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace telvik {

namespace {

// The words of an exchange in the columns of the usual template: the report three wide, every
// later word six wide, one space between.
void append_exchange(std::string &out, std::string_view exch) {
    std::size_t word = 0;
    std::size_t i = 0;
    while (i < exch.size()) {
        if (exch[i] == ' ' || exch[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t end = exch.find_first_of(" \t", i);
        const std::string_view w = exch.substr(i, end == std::string_view::npos ? end : end - i);
        // Longer words are not cut; they push the rest of the line right. "599 001" becomes a
        // space, 599, a space, then 001 padded with three spaces.
        fmt::format_to(std::back_inserter(out), " {:<{}}", w, word == 0 ? 3 : 6);
        ++word;
        i += w.size();
    }
}

// The usual template's callsign column; a longer callsign widens it.
constexpr std::size_t CALL_WIDTH = 13;

void append_call(std::string &out, std::string_view call, std::size_t width) {
    fmt::format_to(std::back_inserter(out), " {:<{}}", call, width);
}

// The empty test matters when `contest` is empty too: equality alone would then pick the contacts
// made outside a contest.
bool in_contest(const QsoEntry &e, std::string_view contest) {
    return !e.contest.empty() && e.contest == contest;
}

std::string without(std::string_view text, char c) {
    std::string out;
    for (const char ch : text)
        if (ch != c)
            out += ch;
    return out;
}

} // namespace

// cabrillo() does not make this test itself and writes whatever callsign it gets.
bool cabrillo_call_set(std::string_view my_call) {
    const std::string_view call = trim_white(my_call);
    return !call.empty() && call != Settings{}.my_call;
}

std::string cabrillo_freq(double freq_khz) {
    const std::string_view band = adif_band(freq_khz);
    if (band == "6m")
        return "50";
    if (band == "2m")
        return "144";
    // Rounds down, as the format on its own would turn 14085.9 into 14086. Zero, negative and
    // non-finite values are formatted as 0.
    const double khz = std::isfinite(freq_khz) && freq_khz > 0.0 ? std::floor(freq_khz) : 0.0;
    return fmt::format("{:.0f}", khz);
}

std::string cabrillo(const std::vector<QsoEntry> &log, std::string_view contest,
                     std::string_view my_call) {
    std::string out = fmt::format("START-OF-LOG: 3.0\n"
                                  "CONTEST: {}\n"
                                  "CALLSIGN: {}\n"
                                  "CATEGORY-MODE: RTTY\n"
                                  "CREATED-BY: Telvik {}\n"
                                  "SOAPBOX: \n",
                                  contest, my_call, TELVIK_VERSION);
    // Widths in bytes, as the columns are counted; callsigns are ASCII.
    std::size_t call_width = CALL_WIDTH;
    for (const QsoEntry &e : log)
        if (in_contest(e, contest))
            call_width = std::max(call_width, e.call.size());
    const std::size_t my_width = std::max(CALL_WIDTH, my_call.size());
    std::string line;
    for (const QsoEntry &e : log) {
        if (!in_contest(e, contest))
            continue;
        line = fmt::format("QSO: {:>5} RY {} {}", cabrillo_freq(e.freq_khz), e.date,
                           without(e.time, ':'));
        append_call(line, my_call, my_width);
        append_exchange(line, e.exch_sent);
        append_call(line, e.call, call_width);
        append_exchange(line, e.exch_rcvd);
        // The last word's padding would leave blanks at the line end: 001 is filled to six, so
        // three come off here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    out += "END-OF-LOG:\n";
    return out;
}

} // namespace telvik
