/*
 * Reads and writes JSON text, refusing input that does not fit the wanted type exactly enough.
 * parse() feeds the library's parser events to StrictBuilder, and the read() overloads then take
 * typed values out of the finished tree; on a wrong type or range they return false and leave the
 * output as it was. In the other direction Writer appends to one string, using a stack of open
 * containers to place commas and indentation, while the append functions format numbers and
 * strings. Callers of Writer must pair each begin with its end and call key() before each member's
 * value.
 */
#include "settings/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/utf8.h"

namespace telvik::jsontext {

namespace {

// Builds the document from the parser's events, refusing a key given twice in one object (the
// library's own builder silently keeps the last one). Faster than the library's callback
// parser, which matters for long logs.
class StrictBuilder {
public:
    Json root;

    // The result of an event steers the parser: false stops it and makes sax_parse() fail.
    bool null() { return place(nullptr); }
    bool boolean(bool v) { return place(v); }
    bool number_integer(Json::number_integer_t v) { return place(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return place(v); }
    bool number_float(Json::number_float_t v, const std::string &) { return place(v); }
    bool string(std::string &v) { return place(std::move(v)); }
    bool binary(Json::binary_t &) { return false; }

    bool start_object(std::size_t) {
        // The new container is put in its place first, then its address is kept so that the values
        // that follow land inside it.
        open_.push_back(slot(Json::value_t::object));
        return true;
    }
    bool key(std::string &k) {
        auto &object = open_.back()->get_ref<Json::object_t &>();
        // try_emplace leaves an existing member alone and reports false, so {"a":1,"a":2} stops at
        // the second key. A new member starts as null until slot() fills it.
        const auto [it, inserted] = object.try_emplace(std::move(k));
        member_ = &it->second;
        return inserted;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back(slot(Json::value_t::array));
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &) {
        return false;
    }

private:
    // Where the next value goes: the root, the end of the open array, or the member whose key
    // came last.
    template <class V> Json *slot(V &&v) {
        Json *target = &root;
        if (!open_.empty()) {
            if (open_.back()->is_array()) {
                auto &array = open_.back()->get_ref<Json::array_t &>();
                array.emplace_back();
                target = &array.back();
            } else {
                target = member_;
            }
        }
        *target = Json(std::forward<V>(v));
        return target;
    }
    template <class V> bool place(V &&v) {
        slot(std::forward<V>(v));
        return true;
    }

    // Containers still open, innermost last. The pointers survive array growth because an array
    // grows only while it is innermost: in [[1],[2]] the first inner array is popped before the
    // outer one may move it.
    std::vector<Json *> open_;
    // Used by the value right after its key. Keys of a nested object overwrite it, which does no
    // harm: the outer object's next value comes after a key of its own.
    Json *member_ = nullptr;
};

// The 32-bit value nearest to `d`; false when that would be infinite (a number too large for a
// 32-bit field is as wrong as a string there).
bool narrow(double d, float &out) {
    constexpr double FLT_MAX_D = std::numeric_limits<float>::max();
    constexpr double OVERFLOW_AT = 0x1p128 - 0x1p103; // halfway from the largest float to 2^128
    // 3.4028235e38, the shortest spelling of the largest float, lies slightly above it as a double
    // and is clamped back, while 3.5e38 is refused. NaN fails both comparisons and is refused as
    // well.
    if (std::fabs(d) <= FLT_MAX_D)
        out = static_cast<float>(d);
    else if (std::fabs(d) < OVERFLOW_AT)
        out = static_cast<float>(std::copysign(FLT_MAX_D, d));
    else
        return false;
    return true;
}

// Writes the shortest round-trip digits (from to_chars in scientific form) as a plain decimal
// for ordinary magnitudes and in exponent form for very large or small ones.
void append_shortest(std::string &out, std::string_view sci) {
    std::size_t i = 0;
    if (!sci.empty() && sci[0] == '-') {
        out += '-';
        i = 1;
    }
    // Sign, digits and exponent are taken apart, so only the decimal point has to be placed again:
    // 1.25e+01 gives digits 125 and exponent 1, hence point 2 and the result 12.5.
    std::string digits;
    for (; i < sci.size() && sci[i] != 'e'; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    int exp10 = 0;
    if (i < sci.size()) {
        std::string_view e = sci.substr(i + 1);
        // from_chars does not accept a leading plus sign.
        if (!e.empty() && e[0] == '+')
            e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exp10);
    }
    const int n = static_cast<int>(digits.size());
    const int point = exp10 + 1; // digits before the decimal point
    if (point > 0 && point <= 16) {
        // Too few digits are filled up with zeros, and ".0" keeps the number recognisable as a
        // floating-point one: 1.5e+03 becomes 1500.0. Zero arrives as 0e+00 and becomes 0.0.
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
        // 2.5e-04 has point -3, so three zeros go in before the digits: 0.00025.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // 1e+16 has point 17 and becomes 1.0e16; 1e-06 has point -5 and becomes 1.0e-6.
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
    // The library would skip a byte order mark, so it has to be refused before the parser sees the
    // text.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    StrictBuilder builder;
    // Text left over after the first complete value also makes this fail.
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return std::nullopt;
    return std::move(builder.root);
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
    // Null is a valid "no value" and succeeds; false is kept for a wrong type.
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
    // Integers convert too, so 5 and 5.0 read alike here.
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool read(const Json &v, float &out) {
    double d = 0;
    return read(v, d) && narrow(d, out);
}

bool read(const Json &v, std::uint64_t &out) {
    // The parser stores whole numbers without a minus sign as unsigned. 5.0 is stored as floating
    // point and refused, as are numbers below zero.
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

namespace {

template <class T> bool read_narrow(const Json &v, T &out) {
    std::uint64_t n = 0;
    // The range is checked before the cast, which would otherwise turn 70000 into 4464 for a
    // 16-bit field.
    if (!read(v, n) || n > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(n);
    return true;
}

} // namespace

bool read(const Json &v, std::uint32_t &out) {
    return read_narrow(v, out);
}

bool read(const Json &v, std::uint16_t &out) {
    return read_narrow(v, out);
}

void append_double(std::string &out, double v) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(v))
        v = 0.0;
    std::array<char, 64> buf{};
    // Without a precision argument to_chars gives the shortest digits that read back as the same
    // value; 64 characters are ample for them.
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
    float narrowed = 0;
    std::from_chars(sci.data(), sci.data() + sci.size(), back);
    // Repeats what read() does with the text. For 0.1f the short digits 1e-01 come back as the
    // same float, so 0.1 is written instead of 0.10000000149011612.
    if (!narrow(back, narrowed) || narrowed != v) {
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
        // Plain printable ASCII is copied in one piece.
        std::size_t run = i;
        while (run < s.size()) {
            const auto b = static_cast<unsigned char>(s[run]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\')
                break;
            ++run;
        }
        out.append(s, i, run - i);
        i = run;
        if (i == s.size())
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t len = utf8_length(s, i);
            // An invalid byte is replaced and skipped alone, so the scan moves on and can pick up
            // a valid character right after it.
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
    // empty_ holds one flag per open container, true until its first element. With none open this
    // is the root value, which takes neither comma nor line break.
    if (empty_.empty())
        return;
    if (!empty_.back())
        out_ += ',';
    empty_.back() = false;
    newline(empty_.size());
}

void Writer::before_value() {
    // key() has already placed the comma and indentation, so a member's value stays on its key's
    // line.
    if (after_key_)
        after_key_ = false;
    else
        before_element();
}

void Writer::close(char c) {
    const bool was_empty = empty_.back();
    // Popped before the line break so that the bracket lines up with the parent's elements; an
    // empty container stays {} or [] on one line. A container must be open here.
    empty_.pop_back();
    if (!was_empty)
        newline(empty_.size());
    out_ += c;
}

void Writer::begin_object() {
    // Must come before the push: the comma and indentation belong to the enclosing container.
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
