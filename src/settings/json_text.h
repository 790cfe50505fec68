#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The JSON reading and writing shared by the settings and log files. Reading is strict (one
// value, whitespace after it, no repeated key in any object); writing is done by hand so that
// the text is exactly the two-space pretty form (or the compact form) with our number format.
namespace telvik::jsontext {

using Json = nlohmann::json;

// One value and nothing but whitespace after it; nullopt for a syntax error, invalid UTF-8, a
// key given twice in one object, or a leading byte order mark (not whitespace in JSON).
std::optional<Json> parse(std::string_view text);

// Typed reads: false when the value has another JSON type or is out of range. Floats accept
// any finite JSON number; integers must be whole JSON numbers without fraction or exponent.
bool read(const Json &v, bool &out);
bool read(const Json &v, std::string &out);
bool read(const Json &v, std::optional<std::string> &out); // string or null
bool read(const Json &v, double &out);
bool read(const Json &v, float &out);
bool read(const Json &v, std::uint64_t &out);
bool read(const Json &v, std::uint32_t &out);
bool read(const Json &v, std::uint16_t &out);

// An object's member read with `read(value, out)`: the overloads above, or a reader of a file's
// own type declared beside that type (namespace telvik), which argument-dependent lookup finds
// as nlohmann finds a type's from_json. Both fail when the value has another type.
// A key that must be present.
template <class T> bool required(const Json &obj, const char *key, T &out) {
    const auto it = obj.find(key);
    return it != obj.end() && read(*it, out);
}
// A key that may be missing (the field keeps what it holds).
template <class T> bool optional(const Json &obj, const char *key, T &out) {
    const auto it = obj.find(key);
    return it == obj.end() || read(*it, out);
}

// An enumeration written as one of its variant names, matched case-sensitively.
template <class E, std::size_t N> using EnumNames = std::array<std::pair<E, std::string_view>, N>;

template <class E, std::size_t N>
bool read_enum(const Json &v, E &out, const EnumNames<E, N> &names) {
    if (!v.is_string())
        return false;
    const auto &text = v.get_ref<const std::string &>();
    for (const auto &[value, name] : names)
        if (text == name) {
            out = value;
            return true;
        }
    return false;
}

template <class E, std::size_t N>
std::string_view enum_name(E value, const EnumNames<E, N> &names) {
    for (const auto &[v, name] : names)
        if (v == value)
            return name;
    return names.front().second;
}

// Shortest text that reads back to the same value, always with a fractional part ("2125.0",
// "0.5", "1.0e-7"). A non-finite value has no JSON form and is written as 0.0, so a file we
// write can always be read again.
void append_double(std::string &out, double v);
// The same for a 32-bit value, from its own shortest digits, so 0.1f gives "0.1".
void append_float(std::string &out, float v);
// A quoted JSON string with the standard escapes; each malformed UTF-8 byte becomes U+FFFD,
// since a JSON text must be valid UTF-8.
void append_string(std::string &out, std::string_view s);

// Builds a JSON text, pretty (two spaces per level, one member or element per line, "[]" and
// "{}" for empty containers) or compact (no whitespace at all).
class Writer {
public:
    explicit Writer(bool pretty, std::size_t reserve = 0);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view k);

    void value(bool v);
    void value(std::string_view v);
    void value(const std::string &v) { value(std::string_view(v)); }
    void value(const char *v) { value(std::string_view(v)); }
    void value(const std::optional<std::string> &v);
    void value(double v);
    void value(float v);
    void value(std::uint64_t v);

    template <class T> void member(std::string_view k, const T &v) {
        key(k);
        value(v);
    }

    std::string take() { return std::move(out_); }

private:
    void before_value();
    void before_element();
    void close(char c);
    void newline(std::size_t depth);

    std::string out_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<bool> empty_; // per open container: nothing written in it yet
};

} // namespace telvik::jsontext
