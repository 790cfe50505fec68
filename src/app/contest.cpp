#include "app/contest.h"

#include <fmt/format.h>

namespace telvik {

namespace {

std::string_view trim(std::string_view text) {
    const auto b = text.find_first_not_of(" \t\n\r\v\f");
    if (b == std::string_view::npos)
        return {};
    const auto e = text.find_last_not_of(" \t\n\r\v\f");
    return text.substr(b, e - b + 1);
}

// Every occurrence, scanning on after each replacement so a value holding the placeholder
// itself is not expanded again.
void replace_all(std::string &text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool same_call(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::string contest_name(const Settings &s) {
    return std::string(trim(s.contest));
}

std::string serial_text(std::uint32_t serial) {
    return fmt::format("{:03}", serial);
}

std::string sent_exchange(const Settings &s) {
    std::string exch = s.contest_exchange;
    replace_all(exch, "<NR>", serial_text(s.contest_serial));
    return exch;
}

void expand_contest_placeholders(std::string &text, const Settings &s) {
    if (contest_name(s).empty())
        return;
    replace_all(text, "<EXCH>", sent_exchange(s));
    replace_all(text, "<NR>", serial_text(s.contest_serial));
}

bool is_duplicate(const std::vector<QsoEntry> &log, std::string_view call, double freq_khz,
                  std::string_view contest) {
    const std::string_view band = adif_band(freq_khz);
    if (band.empty() || trim(call).empty())
        return false;
    for (const QsoEntry &e : log) {
        if (!contest.empty() && e.contest != contest)
            continue;
        if (same_call(e.call, call) && adif_band(e.freq_khz) == band)
            return true;
    }
    return false;
}

} // namespace telvik
