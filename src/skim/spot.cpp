#include "skim/spot.h"

#include "settings/callsign.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace telvik {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A callsign as it is spotted: without the punctuation around it ("Q1ABC," "Q1ABC?").
std::string_view bare(std::string_view word) {
    const auto kept = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '/';
    };
    while (!word.empty() && !kept(word.front()))
        word.remove_prefix(1);
    while (!word.empty() && !kept(word.back()))
        word.remove_suffix(1);
    return word;
}

bool calls_next(std::string_view word) {
    word = bare(word);
    return word == "CQ" || word == "TEST" || word == "QRZ" || word == "DE";
}

} // namespace

std::string_view last_word(std::string_view line) {
    const auto words = words_of(line);
    return words.empty() ? std::string_view{} : words.back();
}

std::vector<std::string> calling_calls(std::string_view line, std::string_view previous) {
    const auto words = words_of(line);
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = bare(words[i]);
        if (calls_next(w) || !is_callsign(w))
            continue;
        const std::string_view before = i > 0 ? words[i - 1] : previous;
        const auto same = [&](std::string_view o) { return bare(o) == w; };
        const bool twice = std::count_if(words.begin(), words.end(), same) >= 2;
        if (calls_next(before) || twice)
            calls.emplace_back(w);
    }
    return calls;
}

// The columns are those of the spot broadcast of the cluster node software most nodes run
// (the DX Spider user manual's real-time spot lines, which loggers parse by position):
// "DX de " and the spotter with its colon, the frequency in kHz with one decimal ending in
// column 24, the spotted call from column 26 (12 wide), the comment from column 39 (30 wide)
// and the time as HHMMZ from column 70 (columns counted from 0). A longer spotter pushes the
// rest right by what it overflows, as the nodes do, one space always kept.
std::string spotter_call(std::string_view my_call) {
    std::string spotter;
    for (const char c : my_call) {
        const char up = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if ((up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9') || up == '/')
            spotter += up;
    }
    return spotter.empty() ? "N0CALL" : spotter;
}

std::string format_spot(const Spot &spot, std::string_view my_call) {
    std::string line = fmt::format("DX de {}-#:", spotter_call(my_call));
    const std::string khz = fmt::format("{:.1f}", spot.khz);
    line.append(
        std::max<std::size_t>(1, 24 > line.size() + khz.size() ? 24 - line.size() - khz.size() : 1),
        ' ');
    line += khz;
    line += "  ";
    line += fmt::format("{:<12} ", spot.call);
    const std::string comment = fmt::format("RTTY {} dB {:.0f} BPS CQ", spot.snr_db, spot.baud);
    line += fmt::format("{:<30} ", comment);
    const std::time_t t = std::chrono::system_clock::to_time_t(spot.utc);
    line += fmt::format("{:%H%M}Z", fmt::gmtime(t));
    return line;
}

bool SpotRepeats::admit(const Spot &spot) {
    std::erase_if(recent_, [&](const Spot &s) { return spot.utc - s.utc >= REPEAT; });
    const bool repeat = std::any_of(recent_.begin(), recent_.end(), [&](const Spot &s) {
        return s.call == spot.call && std::fabs(s.khz - spot.khz) <= SAME_KHZ + 1e-9;
    });
    if (repeat)
        return false;
    recent_.push_back(spot);
    return true;
}

} // namespace telvik
