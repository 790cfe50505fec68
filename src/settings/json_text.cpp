#include "settings/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "settings/utf8_scan.h"

namespace telvik::jsontext {

namespace {

// Records the keys of every open object while parsing, to catch a key given twice (the library
// itself would silently keep the last one).
struct DuplicateKeys {
    std::vector<std::vector<std::string>> open;
    bool found = false;

    bool on_event(Json::parse_event_t event, const Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!open.empty())
                open.pop_back();
            break;
        case Json::parse_event_t::key: {
            if (open.empty() || !parsed.is_string())
                break;
            const auto &k = parsed.get_ref<const std::string &>();
            auto &keys = open.back();
            for (const auto &seen : keys)
                if (seen == k)
                    found = true;
            keys.push_back(k);
            break;
        }
        default:
            break;
        }
        return true;
    }
};

// Writes the shortest round-trip digits (from to_chars in scientific form) as a plain decimal
// for ordinary magnitudes and in exponent form for very large or small ones.
void append_shortest(std::string &out, std::string_view sci) {
    std::size_t i = 0;
    if (!sci.empty() && sci[0] == '-') {
        out += '-';
        i = 1;
    }
    std::string digits;
    for (; i < sci.size() && sci[i] != 'e'; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    int exp10 = 0;
    if (i < sci.size()) {
        std::string_view e = sci.substr(i + 1);
        if (!e.empty() && e[0] == '+')
            e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exp10);
    }
    const int n = static_cast<int>(digits.size());
    const int point = exp10 + 1; // digits before the decimal point
    if (point > 0 && point <= 16) {
        if (n <= point) {
            out += digits;
            out.append(static_cast<std::size_t>(point - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits, static_cast<std::size_t>(point));
        }
    } else if (point <= 0 && point > -5) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        out += '.';
        if (n > 1)
            out.append(digits, 1);
        else
            out += '0';
        out += 'e';
        out += std::to_string(exp10);
    }
}

} // namespace

std::optional<Json> parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    DuplicateKeys dup;
    Json doc = Json::parse(
        text.begin(), text.end(),
        [&dup](int, Json::parse_event_t event, Json &parsed) {
            return dup.on_event(event, parsed);
        },
        /*allow_exceptions=*/false);
    if (doc.is_discarded() || dup.found)
        return std::nullopt;
    return doc;
}

bool read(const Json &v, bool &out) {
    if (!v.is_boolean())
        return false;
    out = v.get<bool>();
    return true;
}

bool read(const Json &v, std::string &out) {
    if (!v.is_string())
        return false;
    out = v.get_ref<const std::string &>();
    return true;
}

bool read(const Json &v, std::optional<std::string> &out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_string())
        return false;
    out = v.get_ref<const std::string &>();
    return true;
}

bool read(const Json &v, double &out) {
    if (!v.is_number())
        return false;
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool read(const Json &v, float &out) {
    double d = 0;
    if (!read(v, d))
        return false;
    out = static_cast<float>(d);
    return true;
}

bool read(const Json &v, std::uint64_t &out) {
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return true;
    }
    // "-0" is a whole number too.
    if (v.is_number_integer() && v.get<std::int64_t>() == 0) {
        out = 0;
        return true;
    }
    return false;
}

void append_double(std::string &out, double v) {
    if (!std::isfinite(v))
        v = 0.0;
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    append_shortest(out,
                    std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
}

void append_float(std::string &out, float v) {
    if (!std::isfinite(v))
        v = 0.0f;
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    // Readers take the number as a 64-bit value and narrow it; for the odd value where that
    // double rounding lands on a neighbour, the 64-bit digits of the same value are exact.
    double back = 0;
    std::from_chars(sci.data(), sci.data() + sci.size(), back);
    if (static_cast<float>(back) != v) {
        append_double(out, static_cast<double>(v));
        return;
    }
    append_shortest(out, sci);
}

void append_string(std::string &out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t len = utf8_scan::sequence_length(s, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

Writer::Writer(bool pretty, std::size_t reserve) : pretty_(pretty) {
    out_.reserve(reserve);
}

void Writer::newline(std::size_t depth) {
    if (!pretty_)
        return;
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void Writer::before_element() {
    if (empty_.empty())
        return;
    if (!empty_.back())
        out_ += ',';
    empty_.back() = false;
    newline(empty_.size());
}

void Writer::before_value() {
    if (after_key_)
        after_key_ = false;
    else
        before_element();
}

void Writer::close(char c) {
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (!was_empty)
        newline(empty_.size());
    out_ += c;
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    empty_.push_back(true);
}

void Writer::end_object() {
    close('}');
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    empty_.push_back(true);
}

void Writer::end_array() {
    close(']');
}

void Writer::key(std::string_view k) {
    before_element();
    append_string(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::value(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void Writer::value(std::string_view v) {
    before_value();
    append_string(out_, v);
}

void Writer::value(const std::optional<std::string> &v) {
    if (v)
        value(std::string_view(*v));
    else {
        before_value();
        out_ += "null";
    }
}

void Writer::value(double v) {
    before_value();
    append_double(out_, v);
}

void Writer::value(float v) {
    before_value();
    append_float(out_, v);
}

void Writer::value(std::uint64_t v) {
    before_value();
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), r.ptr);
}

} // namespace telvik::jsontext
