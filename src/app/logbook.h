#pragma once

#include "app/contest.h"
#include "app/platform.h"
#include "app/udp_sender.h"
#include "settings/qso_log.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// The log of contacts, the QSO row being prepared, duplicates and the hand-off to the
// operator's logger. Each change of the log writes all of it; a failed write leaves the entries
// in memory and sets `error()` ("Registro non salvato: <system text>"), and the next change or
// write tries everything again.
class Logbook {
public:
    // Reads the log from `storage` (none: nothing is read or written). `notice` says where an
    // unreadable file went; one that could not be moved aside is never written over.
    void load(std::shared_ptr<Storage> storage, std::string &notice);
    // The file on disk is never written over from now on; `why` is the write's error.
    void keep_file(std::string why);
    // Puts `entries` in place of the log, without writing it.
    void replace(std::vector<QsoEntry> entries);
    // The entries to change in place, without writing them (counted as a change).
    std::vector<QsoEntry> &edit_entries();

    const std::vector<QsoEntry> &entries() const { return log_; }
    const std::optional<std::string> &error() const { return error_; }
    const std::optional<std::string> &logger_error() const { return logger_error_; }
    const QsoEntry &row() const { return row_; }
    // Moves with every change of the entries, the row, the write's or the logger's error.
    std::uint64_t changes() const { return changes_; }

    bool write();
    // Appends the entry and writes the log; false when the write failed.
    bool append(QsoEntry entry);
    // Removes entry `index` and writes the log; an index past the end does nothing (true).
    bool erase(std::size_t index);

    void set_row(QsoEntry row);
    void set_call(std::string call);
    // The row to change in place (counted as a change).
    QsoEntry &edit_row();
    // The row starts afresh after a contact was saved.
    void clear_row();
    // In a contest the row's sent exchange follows the exchange to send (and its number) until
    // the operator types another.
    void sync_contest_row(const Settings &settings);
    // A double click on the word at bytes [begin, end) of a received line: a callsign goes into
    // the row; in a contest, a word after a callsign of the line goes into the received
    // exchange. Anything else does nothing.
    void pick_word(std::string_view line, std::size_t begin, std::size_t end, bool in_contest);
    // The callsign is already in the log on the band of `dial_khz` (in `contest`, when in one).
    bool is_dupe(std::string_view call, double dial_khz, std::string_view contest) const;

    // Queues the entry for the operator's logger; saving never waits for its answer.
    void hand_off(const std::string &host, std::uint16_t port, const QsoEntry &entry);
    // Hand-offs still waiting for the logger's answer.
    std::size_t logger_pending() const { return logger_.pending(); }
    // Takes the logger's answers that have come in.
    void poll_logger();
    // What the logger answered: empty for success, else the reason.
    void logger_answered(std::string_view error);

private:
    std::shared_ptr<Storage> storage_;
    std::vector<QsoEntry> log_;
    std::optional<std::string> error_; // the last write failed: the log on disk is behind
    // An unreadable log that could not be moved aside: why; it is never written over.
    std::optional<std::string> kept_;
    QsoEntry row_;
    std::string exch_sent_auto_; // what sync_contest_row last put into the row's sent exchange
    std::uint64_t changes_ = 0;
    mutable DuplicateIndex duplicates_;
    UdpSender logger_;
    std::optional<std::string> logger_error_; // the last hand-off to the logger failed
};

} // namespace telvik
