// The log as the settings shape it: a contact's contest fields, the hand-off to the operator's
// logger, duplicates on the dial's band.
#include "app/rtty_app.h"

#include "app/contest.h"
#include "text/words.h"

#include <fmt/format.h>

#include <limits>

namespace telvik {

void RttyApp::log_qso(QsoEntry entry) {
    const std::string contest = contest_name(settings);
    if (contest.empty()) {
        entry.exch_sent.clear();
        entry.exch_rcvd.clear();
        entry.contest.clear();
    } else {
        entry.contest = contest;
        entry.exch_sent = std::string(trim_white(entry.exch_sent));
        if (entry.exch_sent.empty())
            entry.exch_sent = sent_exchange(settings);
        entry.exch_rcvd = std::string(trim_white(entry.exch_rcvd));
        if (settings.contest_serial < std::numeric_limits<std::uint32_t>::max())
            ++settings.contest_serial;
    }
    const bool written = logbook.append(entry);
    // The contact is in the log (in memory at least), so the logger gets it either way.
    if (settings.logger_udp && !screenshot.on())
        logbook.hand_off(settings.logger_host, settings.logger_port, entry);
    status.say(written ? fmt::format("QSO con {} salvato", entry.call) : *logbook.error());
    logbook.clear_row();
    logbook.sync_contest_row(settings);
}

bool RttyApp::is_dupe(std::string_view call) const {
    return logbook.is_dupe(call, settings.dial_khz, contest_name(settings));
}

void RttyApp::pick_word(std::string_view line, std::size_t begin, std::size_t end) {
    logbook.pick_word(line, begin, end, !contest_name(settings).empty());
}

} // namespace telvik
