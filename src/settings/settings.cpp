/*
 * Turns the operator's settings into JSON and back, and keeps them in "settings.json" in the data
 * folder. Loading parses the text into an object that already holds the defaults: the core keys
 * come first, where one fault rejects the whole text, then the later groups, where a fault resets
 * only its own values, and last the revision step. Saving runs the same writer that makes the
 * compact snapshot, only in pretty layout, and hands the text to an atomic file write. Keys are
 * plain strings repeated in the read and the write functions, so both sides must change together.
 * Exceptions end here as empty results, defaults or error texts.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <fmt/core.h>
#include <limits>

#include "settings/demod_settings_json.h"
#include "settings/json_text.h"
#include "settings/safe_file.h"

namespace telvik {

namespace {

using jsontext::Json;
using jsontext::optional;
using jsontext::read;
using jsontext::required;
using jsontext::Writer;

// These name tables serve both directions: read_enum looks a text up and enum_name gives the text
// to write. The strings are therefore part of the file format. Changing one makes files that hold
// the old spelling unreadable, while renaming an enumerator alone changes nothing on disk.
constexpr std::array<std::pair<CodeSet, std::string_view>, 2> CODESET_NAMES{{
    {CodeSet::Us, "Us"},
    {CodeSet::Ita2, "Ita2"},
}};
constexpr std::array<std::pair<PttLine, std::string_view>, 3> PTT_LINE_NAMES{{
    {PttLine::Rts, "Rts"},
    {PttLine::Dtr, "Dtr"},
    {PttLine::Both, "Both"},
}};
constexpr std::array<std::pair<TxPort, std::string_view>, 3> TX_PORT_NAMES{{
    {TxPort::Sound, "Sound"},
    {TxPort::SoundAndCom, "SoundAndCom"},
    {TxPort::Com, "Com"},
}};
constexpr std::array<std::pair<FskMethod, std::string_view>, 2> FSK_METHOD_NAMES{{
    {FskMethod::Software, "Software"},
    {FskMethod::Uart, "Uart"},
}};
constexpr std::array<std::pair<FskLine, std::string_view>, 3> FSK_LINE_NAMES{{
    {FskLine::TxD, "TxD"},
    {FskLine::Rts, "Rts"},
    {FskLine::Dtr, "Dtr"},
}};

// The file spells RigKind::Model as "Hamlib", so the text and the enumerator differ here. Keep the
// text as it is, or saved rig connections are dropped on loading.
constexpr std::array<std::pair<RigKind, std::string_view>, 2> RIG_KIND_NAMES{{
    {RigKind::Model, "Hamlib"},
    {RigKind::Rigctld, "Rigctld"},
}};

// Layouts before this revision stored PTT line and transmit port in a form since dropped.
constexpr std::uint32_t CURRENT_REV = 3;

} // namespace

// The reads of the settings' own types: in their namespace, where jsontext::required and
// jsontext::optional find them (argument-dependent lookup); `static`, as they serve this file.
static bool read(const Json &v, CodeSet &out) {
    return jsontext::read_enum(v, out, CODESET_NAMES);
}
static bool read(const Json &v, PttLine &out) {
    return jsontext::read_enum(v, out, PTT_LINE_NAMES);
}
static bool read(const Json &v, TxPort &out) {
    return jsontext::read_enum(v, out, TX_PORT_NAMES);
}
static bool read(const Json &v, FskMethod &out) {
    return jsontext::read_enum(v, out, FSK_METHOD_NAMES);
}
static bool read(const Json &v, FskLine &out) {
    return jsontext::read_enum(v, out, FSK_LINE_NAMES);
}

// Argument-dependent lookup also considers the namespaces of template arguments, so the vector
// overload is found through Macro although std::vector itself lives in std.
static bool read(const Json &v, DemodSettings &d);
static bool read(const Json &v, std::vector<Macro> &out);

namespace {

// A whole number within [lo, hi].
bool read_int(const Json &v, int &out, int lo, int hi) {
    std::uint64_t n = 0;
    // The bounds are compared in 64 bits before narrowing, so a number such as 4294967297 is
    // refused instead of wrapping to 1. Both bounds must be non-negative, since they are cast to
    // unsigned. On a fault `out` keeps its value.
    if (!read(v, n) || n < static_cast<std::uint64_t>(lo) || n > static_cast<std::uint64_t>(hi))
        return false;
    out = static_cast<int>(n);
    return true;
}

// The rig keys. Unlike the older keys, a fault here drops only the rig connection (back to
// none, with every rig field at its default): older readers never see these keys, and losing
// the radio link is better than losing the operator's whole configuration.
RigOptions read_rig(const Json &o) {
    RigOptions r;
    // An absent key counts as success and leaves the default in place; only a key that is present
    // and unreadable makes the group fail.
    const auto field = [&o](const char *key, auto &&reader) {
        const auto it = o.find(key);
        return it == o.end() || reader(*it);
    };
    // The chain stops at the first fault, when `r` may already be partly filled. That is harmless
    // because a failed group returns a fresh RigOptions and `r` is discarded.
    const bool ok =
        field("rig",
              [&](const Json &v) { return jsontext::read_enum(v, r.kind, RIG_KIND_NAMES); }) &&
        field("rig_model", [&](const Json &v) { return read_int(v, r.model, 1, 0x7fffffff); }) &&
        field("rig_serial", [&](const Json &v) { return read(v, r.serial); }) &&
        field("rig_speed", [&](const Json &v) { return read_int(v, r.speed, 0, MAX_RIG_SPEED); }) &&
        field("rig_host", [&](const Json &v) { return read(v, r.host) && !r.host.empty(); }) &&
        field("rig_tcp_port", [&](const Json &v) { return read_int(v, r.tcp_port, 1, 65535); });
    // A rig of kind Model needs a model number. The number 0 cannot come from the file, where the
    // range starts at 1, so it means that "rig_model" was absent, and the group is dropped as if
    // it were malformed.
    if (!ok || (r.kind == RigKind::Model && r.model == 0))
        return RigOptions{};
    return r;
}

// The contest keys, the logger keys and the skimmer keys, each group like the rig's: a fault sets
// back only its own group (no contest, no logger, no skimmer).
void read_contest(const Json &o, Settings &s) {
    // The fields are read straight into `s`, so an untouched default object is needed to undo a
    // group that failed halfway.
    const Settings d;
    const auto field = [&o](const char *key, auto &out) {
        const auto it = o.find(key);
        return it == o.end() || read(*it, out);
    };
    // Resetting all three values keeps the group consistent. With "contest" valid and
    // "contest_serial" at 0, the contest name has already been stored by the time the serial
    // fails, and it must go too. The logger group below treats port 0 in the same way.
    if (!field("contest", s.contest) || !field("contest_exchange", s.contest_exchange) ||
        !field("contest_serial", s.contest_serial) || s.contest_serial == 0) {
        s.contest = d.contest;
        s.contest_exchange = d.contest_exchange;
        s.contest_serial = d.contest_serial;
    }
    if (!field("logger_udp", s.logger_udp) || !field("logger_host", s.logger_host) ||
        !field("logger_port", s.logger_port) || s.logger_port == 0) {
        s.logger_udp = d.logger_udp;
        s.logger_host = d.logger_host;
        s.logger_port = d.logger_port;
    }
    // Unlike the ranges read through optional_within, a channel count out of bounds is not clamped
    // here: 65 channels switch the skimmer off and bring back 16 channels and the default address
    // and port.
    if (!field("skimmer", s.skimmer) || !field("skimmer_channels", s.skimmer_channels) ||
        s.skimmer_channels < SKIMMER_CHANNELS_RANGE.lo ||
        s.skimmer_channels > SKIMMER_CHANNELS_RANGE.hi || !field("spot_address", s.spot_address) ||
        s.spot_address.empty() || !field("spot_port", s.spot_port) || s.spot_port == 0) {
        s.skimmer = d.skimmer;
        s.skimmer_channels = d.skimmer_channels;
        s.spot_address = d.spot_address;
        s.spot_port = d.spot_port;
    }
}

void write_rig(Writer &w, const RigOptions &r) {
    // Each field is compared with a default-built object, so an unused rig adds no keys to the
    // file. read_rig fills the gaps from the same defaults. Changing a default in RigOptions
    // therefore also changes what existing files without that key mean.
    const RigOptions d;
    if (r.kind != d.kind)
        w.member("rig", jsontext::enum_name(r.kind, RIG_KIND_NAMES));
    if (r.model != d.model)
        w.member("rig_model", static_cast<std::uint64_t>(r.model));
    if (r.serial != d.serial)
        w.member("rig_serial", r.serial);
    if (r.speed != d.speed)
        w.member("rig_speed", static_cast<std::uint64_t>(r.speed));
    if (r.host != d.host)
        w.member("rig_host", r.host);
    if (r.tcp_port != d.tcp_port)
        w.member("rig_tcp_port", static_cast<std::uint64_t>(r.tcp_port));
}

// A number the window keeps within `range`: any finite JSON number is taken and pulled into
// the range, as the control would do, instead of rejecting the whole file.
template <class T>
bool optional_within(const Json &obj, const char *key, T &out, const ValueRange &range) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return true;
    // The value is read as a double whatever T is, so it is clamped before it is narrowed to a
    // float. Text or another wrong type still fails and rejects the file.
    double d = 0;
    if (!read(*it, d))
        return false;
    // For example, a "tx_level" of 1.7 loads as 1.0, and a "dial_khz" of 200 loads as 1800.
    out = static_cast<T>(std::clamp(d, range.lo, range.hi));
    return true;
}

} // namespace

// Every key is required here, unlike in the enclosing settings. A "demod" object that lacks only
// "limiter" fails, and with it the whole settings text; leaving "demod" out altogether gives the
// defaults. On failure `d` may be partly overwritten, so callers must discard it.
static bool read(const Json &v, DemodSettings &d) {
    std::uint64_t taps = 0;
    const bool ok = v.is_object() && required(v, "mark", d.mark) && required(v, "shift", d.shift) &&
                    required(v, "baud", d.baud) && required(v, "reverse", d.reverse) &&
                    required(v, "iir_bw", d.iir_bw) && required(v, "smooth_fc", d.smooth_fc) &&
                    required(v, "bpf", d.bpf) && required(v, "bpf_taps", taps) &&
                    required(v, "bpf_width", d.bpf_width) && required(v, "afc", d.afc) &&
                    required(v, "afc_sweep", d.afc_sweep) && required(v, "afc_time", d.afc_time) &&
                    required(v, "atc", d.atc) && required(v, "atc_time", d.atc_time) &&
                    required(v, "squelch", d.squelch) && required(v, "majority", d.majority) &&
                    required(v, "ignore_frame_error", d.ignore_frame_error) &&
                    required(v, "limiter", d.limiter) && required(v, "stop_bits", d.stop_bits);
    // The count is read in 64 bits and checked against size_t, so that a platform with a narrower
    // size_t refuses a large value instead of truncating it.
    if (!ok || taps > std::numeric_limits<std::size_t>::max())
        return false;
    d.bpf_taps = static_cast<std::size_t>(taps);
    return true;
}

// Both keys must be present; a macro without a label or without a text makes the whole list
// unreadable.
static bool read(const Json &v, Macro &m) {
    return v.is_object() && required(v, "label", m.label) && required(v, "text", m.text);
}

static bool read(const Json &v, std::vector<Macro> &out) {
    if (!v.is_array())
        return false;
    // The list is built aside and moved in only when each entry was read, so a fault leaves `out`
    // unchanged. Success replaces the former contents: an empty array gives no macros at all,
    // whereas a missing key keeps the default ones.
    std::vector<Macro> macros(v.size());
    for (std::size_t i = 0; i < macros.size(); ++i)
        if (!read(v[i], macros[i]))
            return false;
    out = std::move(macros);
    return true;
}

namespace {

// The matching read requires each of these keys, so a key dropped or renamed on one side only
// makes saved demodulator settings unreadable.
void write(Writer &w, const DemodSettings &d) {
    w.begin_object();
    w.member("mark", d.mark);
    w.member("shift", d.shift);
    w.member("baud", d.baud);
    w.member("reverse", d.reverse);
    w.member("iir_bw", d.iir_bw);
    w.member("smooth_fc", d.smooth_fc);
    w.member("bpf", d.bpf);
    w.member("bpf_taps", static_cast<std::uint64_t>(d.bpf_taps));
    w.member("bpf_width", d.bpf_width);
    w.member("afc", d.afc);
    w.member("afc_sweep", d.afc_sweep);
    w.member("afc_time", d.afc_time);
    w.member("atc", d.atc);
    w.member("atc_time", d.atc_time);
    w.member("squelch", d.squelch);
    w.member("majority", d.majority);
    w.member("ignore_frame_error", d.ignore_frame_error);
    w.member("limiter", d.limiter);
    w.member("stop_bits", d.stop_bits);
    w.end_object();
}

// The keys up to "demo_noise" are written even when they hold their defaults; those after it
// appear only when they differ. A new key belongs in the second group if files with default
// settings are to keep their layout.
void write(Writer &w, const Settings &s) {
    w.begin_object();
    w.key("demod");
    write(w, s.demod);
    w.member("codeset", jsontext::enum_name(s.codeset, CODESET_NAMES));
    w.member("uos", s.uos);
    w.member("my_call", s.my_call);
    w.member("my_name", s.my_name);
    w.member("my_qth", s.my_qth);
    w.member("input_device", s.input_device);
    w.member("output_device", s.output_device);
    w.member("tx_level", s.tx_level);
    w.member("diddle", s.diddle);
    w.member("ptt_port", s.ptt_port);
    w.member("ptt_line", jsontext::enum_name(s.ptt_line, PTT_LINE_NAMES));
    // Loading raises the revision to at least CURRENT_REV, so once loaded settings are saved, the
    // revision step is not applied to them again.
    w.member("rev", static_cast<std::uint64_t>(s.rev));
    w.member("ptt_invert", s.ptt_invert);
    w.member("tx_port", jsontext::enum_name(s.tx_port, TX_PORT_NAMES));
    w.member("fsk_method", jsontext::enum_name(s.fsk_method, FSK_METHOD_NAMES));
    w.member("fsk_line", jsontext::enum_name(s.fsk_line, FSK_LINE_NAMES));
    w.member("fsk_invert", s.fsk_invert);
    w.member("timestamps", s.timestamps);
    w.member("autosave_text", s.autosave_text);
    w.member("dark", s.dark);
    w.member("dial_khz", s.dial_khz);
    w.key("macros");
    w.begin_array();
    for (const Macro &m : s.macros) {
        w.begin_object();
        w.member("label", m.label);
        w.member("text", m.text);
        w.end_object();
    }
    w.end_array();
    w.member("waterfall_gain", s.waterfall_gain);
    w.member("demo_noise", s.demo_noise);
    // Newer than the rest: a file with the default stays as older versions wrote it.
    if (s.tx_limit_minutes != DEFAULT_TX_LIMIT_MINUTES)
        w.member("tx_limit_minutes", static_cast<std::uint64_t>(s.tx_limit_minutes));
    write_rig(w, s.rig);
    if (s.ptt_cat)
        w.member("ptt_cat", true);
    // The contest and logger keys too.
    const Settings d;
    // Values equal to the defaults are left out one by one, not by group. A file may thus hold
    // "contest_serial" without "contest", which read_contest accepts because absent keys keep
    // their defaults.
    if (s.contest != d.contest)
        w.member("contest", s.contest);
    if (s.contest_exchange != d.contest_exchange)
        w.member("contest_exchange", s.contest_exchange);
    if (s.contest_serial != d.contest_serial)
        w.member("contest_serial", static_cast<std::uint64_t>(s.contest_serial));
    if (s.logger_udp != d.logger_udp)
        w.member("logger_udp", s.logger_udp);
    if (s.logger_host != d.logger_host)
        w.member("logger_host", s.logger_host);
    if (s.logger_port != d.logger_port)
        w.member("logger_port", static_cast<std::uint64_t>(s.logger_port));
    if (s.receiver != ReceiverKind::Classic)
        w.member("receiver", std::string(receiver_name(s.receiver)));
    if (s.skimmer != d.skimmer)
        w.member("skimmer", s.skimmer);
    if (s.skimmer_channels != d.skimmer_channels)
        w.member("skimmer_channels", static_cast<std::uint64_t>(s.skimmer_channels));
    if (s.spot_address != d.spot_address)
        w.member("spot_address", s.spot_address);
    if (s.spot_port != d.spot_port)
        w.member("spot_port", static_cast<std::uint64_t>(s.spot_port));
    w.end_object();
}

std::string settings_json(const Settings &s, bool pretty) {
    // A failure, running out of memory for instance, becomes an empty string. Callers can tell it
    // from a real result, since even the smallest object has its braces.
    try {
        Writer w(pretty, 4096);
        write(w, s);
        return w.take();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// Takes a demodulator object standing alone, by the same strict rule as the nested one: a text
// lacking any key yields nullopt, not a partly default result.
std::optional<DemodSettings> demod_settings_from_json(std::string_view text) {
    try {
        const auto doc = jsontext::parse(text);
        DemodSettings d;
        if (!doc || !read(*doc, d))
            return std::nullopt;
        return d;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Compact form only. The result can be given back to demod_settings_from_json, since both use the
// same set of keys.
std::string demod_settings_json(const DemodSettings &d) {
    try {
        Writer w(false, 512);
        write(w, d);
        return w.take();
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<Settings> settings_from_json(std::string_view text) {
    try {
        const auto doc = jsontext::parse(text);
        if (!doc || !doc->is_object())
            return std::nullopt;
        const Json &o = *doc;
        // Starts from the defaults, so keys missing from the text need no handling of their own.
        Settings s;
        std::uint32_t rev = 0; // a file from before revisions existed
        // These keys stand or fall together: the first fault ends the chain and `s` is thrown
        // away, however much of it was already filled.
        const bool ok =
            optional(o, "demod", s.demod) && optional(o, "codeset", s.codeset) &&
            optional(o, "uos", s.uos) && optional(o, "my_call", s.my_call) &&
            optional(o, "my_name", s.my_name) && optional(o, "my_qth", s.my_qth) &&
            optional(o, "input_device", s.input_device) &&
            optional(o, "output_device", s.output_device) &&
            optional_within(o, "tx_level", s.tx_level, TX_LEVEL_RANGE) &&
            optional(o, "diddle", s.diddle) && optional(o, "ptt_port", s.ptt_port) &&
            optional(o, "ptt_line", s.ptt_line) && optional(o, "rev", rev) &&
            optional(o, "ptt_invert", s.ptt_invert) && optional(o, "tx_port", s.tx_port) &&
            optional(o, "fsk_method", s.fsk_method) && optional(o, "fsk_line", s.fsk_line) &&
            optional(o, "fsk_invert", s.fsk_invert) && optional(o, "timestamps", s.timestamps) &&
            optional(o, "autosave_text", s.autosave_text) && optional(o, "dark", s.dark) &&
            optional_within(o, "dial_khz", s.dial_khz, DIAL_KHZ_RANGE) &&
            optional(o, "macros", s.macros) &&
            optional_within(o, "waterfall_gain", s.waterfall_gain, WATERFALL_GAIN_RANGE) &&
            optional_within(o, "demo_noise", s.demo_noise, DEMO_NOISE_RANGE) &&
            optional(o, "tx_limit_minutes", s.tx_limit_minutes);
        if (!ok)
            return std::nullopt;
        // From here on a fault no longer rejects the text. A key added to the chain above could
        // cost the operator the whole configuration; one handled below costs only its own group.
        s.rig = read_rig(o);
        read_contest(o, s);
        if (!optional(o, "ptt_cat", s.ptt_cat))
            s.ptt_cat = false; // a malformed choice never keys by command
        // A receiver this version does not know (or a value of the wrong type) is the classic
        // one rather than a reason to refuse the file.
        if (const auto it = o.find("receiver"); it != o.end() && it->is_string())
            s.receiver = parse_receiver(it->get<std::string>()).value_or(ReceiverKind::Classic);
        // This must follow the reading of the keys, because it overrides what they stored. A file
        // with "rev" 2 and "ptt_line" "Dtr" loads with Rts and Sound, and so does one without
        // "rev", which counts as 0.
        if (rev < CURRENT_REV) {
            s.ptt_line = PttLine::Rts;
            s.tx_port = TxPort::Sound;
        }
        // Raises an older revision without lowering a newer one: 1 becomes 3, while 5 stays 5.
        s.rev = std::max(rev, CURRENT_REV);
        return s;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::string settings_compact_json(const Settings &s) {
    return settings_json(s, false);
}

std::string settings_pretty_json(const Settings &s) {
    return settings_json(s, true);
}

Settings load_settings(std::string *notice, bool *keep_file) {
    return load_settings(data_dir(), notice, keep_file);
}

Settings load_settings(const std::filesystem::path &folder, std::string *notice, bool *keep_file) {
    // The outputs are reset before anything can return, so a caller reusing its variables does not
    // see the result of an earlier call.
    if (notice)
        notice->clear();
    if (keep_file)
        *keep_file = false;
    try {
        const auto path = folder / "settings.json";
        const DataFileRead file = read_data_file(path);
        if (!file.present)
            return Settings{};
        // Two failures fall through to the code below: a file that is present but gave no text,
        // and a text that settings_from_json rejects.
        if (file.text)
            if (auto s = settings_from_json(*file.text))
                return *std::move(s);
        // Present but unusable: keep it out of the way of the next save.
        const SetAside aside =
            set_aside_with_notice(path, "Impostazioni illeggibili: spostate in {}",
                                  "Impostazioni illeggibili e non spostate ({}): il file resta "
                                  "com'è e non verrà sovrascritto");
        if (notice)
            *notice = aside.notice;
        // Set when the unusable file could not be moved. The caller has to honour it, because
        // save_settings does not check and would replace the file.
        if (keep_file)
            *keep_file = aside.kept;
    } catch (const std::exception &) {
    }
    return Settings{};
}

std::expected<void, std::string> save_settings(const Settings &s) {
    return save_settings(data_dir(), s);
}

std::expected<void, std::string> save_settings(const std::filesystem::path &folder,
                                               const Settings &s) {
    try {
        const std::string text = settings_pretty_json(s);
        // An empty text means that the settings could not be written out. Stopping here keeps the
        // existing file from being replaced by an empty one.
        if (text.empty())
            return std::unexpected("memoria insufficiente");
        return write_file_atomically(folder / "settings.json", text);
    } catch (const std::exception &e) {
        return std::unexpected(e.what());
    }
}

} // namespace telvik
