/*
 * Holds the logged contacts and the row for the next one, and saves the whole list through the
 * storage after an append or an erase. Changes to the entries, the row or an error text move one
 * shared counter, which goes to the duplicate lookup along with the entries. The storage comes in
 * through load; without it the log lives in memory alone. Words picked from received lines land in
 * the row, and the logger's answers are collected by polling.
 */
#include "app/logbook.h"

#include "settings/callsign.h"

#include <fmt/format.h>

#include <utility>

namespace telvik {

namespace {

// A slash belongs to the word, so "Q9TEST/P" stays whole; bytes outside ASCII count as
// punctuation.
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

void Logbook::load(std::shared_ptr<Storage> storage, std::string &notice) {
    storage_ = std::move(storage);
    bool file_kept = false;
    if (storage_)
        log_ = storage_->load_log(notice, file_kept);
    if (file_kept)
        kept_ = notice;
    ++changes_;
}

void Logbook::keep_file(std::string why) {
    kept_ = std::move(why);
}

void Logbook::replace(std::vector<QsoEntry> entries) {
    log_ = std::move(entries);
    ++changes_;
}

std::vector<QsoEntry> &Logbook::edit_entries() {
    ++changes_;
    return log_;
}

bool Logbook::write() {
    if (!storage_)
        return true;
    std::expected<void, std::string> written;
    if (kept_)
        written = std::unexpected(*kept_);
    else
        written = storage_->save_log(log_);
    std::optional<std::string> error;
    if (!written)
        error = fmt::format("Registro non salvato: {}", written.error());
    // The same failure repeated leaves the counter alone; a new error text, or the first success
    // after a failure, moves it.
    if (error != error_) {
        error_ = std::move(error);
        ++changes_;
    }
    return !error_;
}

bool Logbook::append(QsoEntry entry) {
    log_.push_back(std::move(entry));
    ++changes_;
    return write();
}

bool Logbook::erase(std::size_t index) {
    if (index >= log_.size())
        return true;
    log_.erase(log_.begin() + static_cast<std::ptrdiff_t>(index));
    ++changes_;
    return write();
}

void Logbook::set_row(QsoEntry row) {
    if (row == row_)
        return;
    row_ = std::move(row);
    ++changes_;
}

void Logbook::set_call(std::string call) {
    if (call == row_.call)
        return;
    row_.call = std::move(call);
    ++changes_;
}

QsoEntry &Logbook::edit_row() {
    ++changes_;
    return row_;
}

void Logbook::clear_row() {
    set_row(QsoEntry{});
    exch_sent_auto_.clear();
}

void Logbook::sync_contest_row(const Settings &settings) {
    if (contest_name(settings).empty()) {
        exch_sent_auto_.clear();
        return;
    }
    std::string exch = sent_exchange(settings);
    // An empty field, or one still holding the last automatic text, follows the contest. If "014"
    // was filled in and the exchange is now "015", the field becomes "015"; a typed "020" passes
    // neither test and stays.
    if ((row_.exch_sent.empty() || row_.exch_sent == exch_sent_auto_) && row_.exch_sent != exch) {
        row_.exch_sent = exch;
        ++changes_;
    }
    exch_sent_auto_ = std::move(exch);
}

bool Logbook::is_dupe(std::string_view call, double dial_khz, std::string_view contest) const {
    return duplicates_.contains(log_, changes_, call, dial_khz, contest);
}

void Logbook::pick_word(std::string_view line, std::size_t begin, std::size_t end,
                        bool in_contest) {
    if (begin >= end || end > line.size())
        return;
    const std::string_view picked = trim_punctuation(line.substr(begin, end - begin));
    if (picked.empty())
        return;
    if (is_callsign(picked)) {
        edit_row().call = std::string(picked);
        return;
    }
    if (!in_contest)
        return;
    // Only a word that follows a callsign on its line: the other station's exchange.
    std::string_view before = line.substr(0, begin);
    // Walks back word by word from the picked one. For "014" in "Q9TEST 599 014" it tries the
    // empty piece after the last space, then "599", then "Q9TEST"; if that is a callsign, "014"
    // becomes the received exchange.
    while (!before.empty()) {
        const auto space = before.find_last_of(' ');
        const std::string_view w =
            space == std::string_view::npos ? before : before.substr(space + 1);
        if (is_callsign(w)) {
            edit_row().exch_rcvd = std::string(picked);
            return;
        }
        before = space == std::string_view::npos ? std::string_view{} : before.substr(0, space);
    }
}

void Logbook::hand_off(const std::string &host, std::uint16_t port, const QsoEntry &entry) {
    logger_.send(host, port, adif_record(entry));
}

void Logbook::poll_logger() {
    // Answers are applied in the order taken, so the last one decides whether an error remains.
    for (const UdpSender::Result &r : logger_.take_results())
        logger_answered(r.error);
}

void Logbook::logger_answered(std::string_view error) {
    std::optional<std::string> now;
    if (!error.empty())
        now = fmt::format("Invio al logger non riuscito: {}", error);
    if (now != logger_error_) {
        logger_error_ = std::move(now);
        ++changes_;
    }
}

} // namespace telvik
