// The log: saving a contact (with its contest fields and the hand-off to the operator's
// logger), duplicates, and taking callsigns and exchanges from the received text.
#include "app/rtty_app.h"

#include "app/contest.h"
#include "settings/callsign.h"
#include "text/words.h"

#include <fmt/format.h>

#include <limits>

namespace telvik {

namespace {

bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
}

// Punctuation stuck to a received word ("Q9TEST," or "014.") is not part of it.
std::string_view trim_punctuation(std::string_view word) {
    while (!word.empty() && !word_char(word.front()))
        word.remove_prefix(1);
    while (!word.empty() && !word_char(word.back()))
        word.remove_suffix(1);
    return word;
}

} // namespace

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
    log.push_back(entry);
    ++log_version;
    const bool written = write_log();
    // Only queued here: the logger's host may take its time to answer, saving never waits. The
    // contact is in the log (in memory at least), so the logger gets it either way.
    if (settings.logger_udp && !screenshot)
        logger.send(settings.logger_host, settings.logger_port, adif_record(entry));
    status = written ? fmt::format("QSO con {} salvato", entry.call) : *log_error;
    qso = QsoEntry{};
    exch_sent_auto.clear();
    sync_contest_row();
}

void RttyApp::sync_contest_row() {
    if (contest_name(settings).empty()) {
        exch_sent_auto.clear();
        return;
    }
    std::string exch = sent_exchange(settings);
    if (qso.exch_sent.empty() || qso.exch_sent == exch_sent_auto)
        qso.exch_sent = exch;
    exch_sent_auto = std::move(exch);
}

bool RttyApp::is_dupe(std::string_view call) const {
    return duplicates.contains(log, log_version, call, settings.dial_khz, contest_name(settings));
}

void RttyApp::pick_word(std::string_view line, std::size_t begin, std::size_t end) {
    if (begin >= end || end > line.size())
        return;
    const std::string_view picked = trim_punctuation(line.substr(begin, end - begin));
    if (picked.empty())
        return;
    if (is_callsign(picked)) {
        qso.call = std::string(picked);
        return;
    }
    if (contest_name(settings).empty())
        return;
    // Only a word that follows a callsign on its line: the other station's exchange.
    std::string_view before = line.substr(0, begin);
    while (!before.empty()) {
        const auto space = before.find_last_of(' ');
        const std::string_view w =
            space == std::string_view::npos ? before : before.substr(space + 1);
        if (is_callsign(w)) {
            qso.exch_rcvd = std::string(picked);
            return;
        }
        before = space == std::string_view::npos ? std::string_view{} : before.substr(0, space);
    }
}

} // namespace telvik
