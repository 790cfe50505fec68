/*
 * Turns contacts into the log's JSON text and back, keeps that text in "log.json", and exports
 * contacts as ADIF. Loading passes the file's text through a strict parse and then entry by entry;
 * one bad entry rejects the whole log, and the file is then moved aside. Saving builds the
 * complete text in memory before the file is touched. The ADIF export uses no files: each entry
 * becomes a run of tagged fields, with one scratch buffer shared along the way. Failures while
 * loading or saving come back as return values, not exceptions.
 */
#include "settings/qso_log.h"

#include <array>
#include <charconv>
#include <fmt/core.h>
#include <fmt/format.h>
#include <iterator>
#include <limits>

#include "settings/json_text.h"
#include "settings/safe_file.h"
#include "settings/settings.h"

namespace telvik {

namespace {

using jsontext::Json;
using jsontext::optional;
using jsontext::read;
using jsontext::required;

// The contest keys are optional: later entries may carry them, absent is empty.
bool read_entry(const Json &v, QsoEntry &e) {
    // The chain stops at the first key that fails, leaving `e` partly filled, so the caller must
    // drop it on false. An optional key may be absent, but one present with the wrong type still
    // fails the entry.
    return v.is_object() && required(v, "date", e.date) && required(v, "time", e.time) &&
           required(v, "call", e.call) && required(v, "name", e.name) &&
           required(v, "qth", e.qth) && required(v, "rst_sent", e.rst_sent) &&
           required(v, "rst_rcvd", e.rst_rcvd) && required(v, "freq_khz", e.freq_khz) &&
           required(v, "note", e.note) && optional(v, "exch_sent", e.exch_sent) &&
           optional(v, "exch_rcvd", e.exch_rcvd) && optional(v, "contest", e.contest);
}

// The ranges must not overlap: adif_band takes the first match.
struct Band {
    // 64 bits are needed, as the last band's upper edge of 7500000000 exceeds a 32-bit value.
    std::uint64_t from, to; // kHz, both included
    std::string_view name;
};

// The ADIF band table, in whole kHz: a band whose ADIF edge falls inside a kHz (2190m,
// 560m) holds that whole kHz. 60 m follows the ADIF band definition, which covers every
// national allocation; 5m starts above 6m's last kHz.
constexpr std::array<Band, 33> BANDS{{
    {135, 137, "2190m"},
    {472, 479, "630m"},
    {501, 504, "560m"},
    {1800, 2000, "160m"},
    {3500, 4000, "80m"},
    {5060, 5450, "60m"},
    {7000, 7300, "40m"},
    {10100, 10150, "30m"},
    {14000, 14350, "20m"},
    {18068, 18168, "17m"},
    {21000, 21450, "15m"},
    {24890, 24990, "12m"},
    {28000, 29700, "10m"},
    {40000, 45000, "8m"},
    {50000, 54000, "6m"},
    {54001, 69900, "5m"},
    {70000, 71000, "4m"},
    {144000, 148000, "2m"},
    {222000, 225000, "1.25m"},
    {420000, 450000, "70cm"},
    {902000, 928000, "33cm"},
    {1240000, 1300000, "23cm"},
    {2300000, 2450000, "13cm"},
    {3300000, 3500000, "9cm"},
    {5650000, 5925000, "6cm"},
    {10000000, 10500000, "3cm"},
    {24000000, 24250000, "1.25cm"},
    {47000000, 47200000, "6mm"},
    {75500000, 81000000, "4mm"},
    {119980000, 123000000, "2.5mm"},
    {134000000, 149000000, "2mm"},
    {241000000, 250000000, "1mm"},
    {300000000, 7500000000, "submm"},
}};

// Whole kHz, truncated; negative and NaN count as 0, anything too large as the largest value.
std::uint64_t whole_khz(double khz) {
    // Written as a negation because every comparison with NaN is false, so NaN ends here too.
    if (!(khz > 0.0))
        return 0;
    // The limit is 2^64, the first double above the range; converting it or anything larger would
    // be undefined. The integer maximum itself has no exact double.
    if (khz >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(khz);
}

// "<NAME:length>value " with the length in UTF-8 bytes; nothing for an empty value.
void append_field(std::string &out, std::string_view name, std::string_view value) {
    // The length counts bytes, not letters: "QTH" with "Forlì" gives "<QTH:6>Forlì ".
    if (value.empty())
        return;
    // A 64-bit length has at most 20 digits, so the conversion always fits and its error code
    // needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value.size()).ptr;
    out += '<';
    out += name;
    out += ':';
    out.append(digits, end);
    out += '>';
    out += value;
    out += ' ';
}

// The value with every `c` removed, in a scratch buffer reused across entries.
std::string_view without(std::string_view text, char c, std::string &scratch) {
    scratch.clear();
    for (const char ch : text)
        if (ch != c)
            scratch += ch;
    // The view points into `scratch` and holds only until the buffer is next changed; use it
    // before then.
    return scratch;
}

} // namespace

std::optional<std::vector<QsoEntry>> log_from_json(std::string_view text) {
    try {
        const auto doc = jsontext::parse(text);
        // An empty array passes and gives an empty log, which differs from nullopt.
        if (!doc || !doc->is_array())
            return std::nullopt;
        std::vector<QsoEntry> log(doc->size());
        for (std::size_t i = 0; i < log.size(); ++i)
            if (!read_entry((*doc)[i], log[i]))
                return std::nullopt;
        return log;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::string log_to_json(const std::vector<QsoEntry> &log) {
    try {
        // The size is only an estimate to spare reallocations: 10 contacts reserve 2624 bytes.
        jsontext::Writer w(true, 64 + log.size() * 256);
        w.begin_array();
        for (const QsoEntry &e : log) {
            w.begin_object();
            w.member("date", e.date);
            w.member("time", e.time);
            w.member("call", e.call);
            w.member("name", e.name);
            w.member("qth", e.qth);
            w.member("rst_sent", e.rst_sent);
            w.member("rst_rcvd", e.rst_rcvd);
            w.member("freq_khz", e.freq_khz);
            w.member("note", e.note);
            // The three contest keys are left out when empty, and read_entry leaves a missing one
            // empty, so the entry reads back equal.
            if (!e.exch_sent.empty())
                w.member("exch_sent", e.exch_sent);
            if (!e.exch_rcvd.empty())
                w.member("exch_rcvd", e.exch_rcvd);
            if (!e.contest.empty())
                w.member("contest", e.contest);
            w.end_object();
        }
        // Even an empty log yields "[]", so an empty string can only mean failure; save_log
        // depends on this.
        w.end_array();
        return w.take();
    } catch (const std::exception &) {
        return {};
    }
}

std::vector<QsoEntry> load_log(std::string *notice, bool *keep_file) {
    return load_log(data_dir(), notice, keep_file);
}

std::vector<QsoEntry> load_log(const std::filesystem::path &folder, std::string *notice,
                               bool *keep_file) {
    // Both outputs are reset first, so a caller's old values cannot pass for this load's result.
    if (notice)
        notice->clear();
    if (keep_file)
        *keep_file = false;
    try {
        const auto path = folder / "log.json";
        const DataFileRead file = read_data_file(path);
        // No file yet is a normal start: an empty log and no notice.
        if (!file.present)
            return {};
        if (file.text)
            if (auto log = log_from_json(*file.text))
                return *std::move(log);
        // Present but unusable: keep the user's contacts out of the way of the next save.
        const SetAside aside = set_aside_with_notice(path, "Registro illeggibile: spostato in {}",
                                                     "Registro illeggibile e non spostato ({}): il "
                                                     "file resta com'è e non verrà sovrascritto");
        if (notice)
            *notice = aside.notice;
        // True only when the rename failed and the unusable file still stands at its old path.
        if (keep_file)
            *keep_file = aside.kept;
    } catch (const std::exception &) {
    }
    return {};
}

std::expected<void, std::string> save_log(const std::vector<QsoEntry> &log) {
    return save_log(data_dir(), log);
}

std::expected<void, std::string> save_log(const std::filesystem::path &folder,
                                          const std::vector<QsoEntry> &log) {
    try {
        const std::string text = log_to_json(log);
        if (text.empty())
            return std::unexpected("memoria insufficiente");
        return write_file_atomically(folder / "log.json", text);
    } catch (const std::exception &e) {
        return std::unexpected(e.what());
    }
}

std::string_view adif_band(double freq_khz) {
    // Fractions are dropped before the comparison: 14350.9 counts as 14350 and is still "20m",
    // while 14351 lies in no band.
    const std::uint64_t khz = whole_khz(freq_khz);
    for (const Band &b : BANDS)
        if (khz >= b.from && khz <= b.to)
            return b.name;
    // The empty name makes append_field leave out BAND.
    return {};
}

namespace {

// The last word of an exchange when it is all digits, without leading zeros ("599 007" gives
// "7"); "" when the exchange does not end in a number. ADIF keeps serials as integers.
std::string_view trailing_number(std::string_view exch) {
    const auto end = exch.find_last_not_of(" \t");
    if (end == std::string_view::npos)
        return {};
    exch = exch.substr(0, end + 1);
    const auto start = exch.find_last_of(" \t");
    // Without a blank the whole exchange is the word.
    std::string_view word = start == std::string_view::npos ? exch : exch.substr(start + 1);
    for (const char c : word)
        if (c < '0' || c > '9')
            return {};
    // The last digit is kept, so "000" gives "0" and not an empty text.
    while (word.size() > 1 && word.front() == '0')
        word.remove_prefix(1);
    return word;
}

void append_record(std::string &out, const QsoEntry &e, std::string &scratch) {
    append_field(out, "CALL", e.call);
    // Each result in `scratch` is copied to `out` before the next step reuses the buffer. A time
    // of "14:05" becomes "1405".
    append_field(out, "QSO_DATE", without(e.date, '-', scratch));
    append_field(out, "TIME_ON", without(e.time, ':', scratch));
    append_field(out, "MODE", "RTTY");
    scratch.clear();
    // ADIF frequencies are in MHz: 14085.5 kHz is written as "14.0855".
    fmt::format_to(std::back_inserter(scratch), "{:.4f}", e.freq_khz / 1000.0);
    append_field(out, "FREQ", scratch);
    append_field(out, "BAND", adif_band(e.freq_khz));
    append_field(out, "RST_SENT", e.rst_sent);
    append_field(out, "RST_RCVD", e.rst_rcvd);
    append_field(out, "NAME", e.name);
    append_field(out, "QTH", e.qth);
    append_field(out, "COMMENT", e.note);
    // Contest fields: nothing at all for an entry without them.
    append_field(out, "CONTEST_ID", e.contest);
    // The exchange goes out whole and, when it ends in a number, again as a serial: "599 007"
    // gives STX_STRING "599 007" and STX "7".
    append_field(out, "STX_STRING", e.exch_sent);
    append_field(out, "STX", trailing_number(e.exch_sent));
    append_field(out, "SRX_STRING", e.exch_rcvd);
    append_field(out, "SRX", trailing_number(e.exch_rcvd));
    out += "<EOR>\n";
}

} // namespace

std::string adif_record(const QsoEntry &e) {
    std::string out, scratch;
    append_record(out, e, scratch);
    return out;
}

std::string adif(const std::vector<QsoEntry> &log) {
    // ADIF recognises a header by a first character other than '<', so the plain text line must
    // stay in front. The tag lengths are fixed by hand and must change with their values.
    std::string out = "Registro esportato da Telvik\n"
                      "<ADIF_VER:5>3.1.4 <PROGRAMID:6>Telvik <EOH>\n";
    out.reserve(out.size() + log.size() * 160);
    std::string scratch;
    for (const QsoEntry &e : log)
        append_record(out, e, scratch);
    return out;
}

} // namespace telvik
