#include "settings/callsign.h"

#include <algorithm>

#include "text/utf8.h"

namespace telvik {

namespace {

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_kept(char c) {
    return is_upper(c) || (c >= 'a' && c <= 'z') || is_digit(c) || c == '/';
}

// Strips everything but ASCII letters, digits and "/" from both ends. Bytes of non-ASCII
// characters are never kept, so working on bytes trims whole characters.
std::string_view trim_word(std::string_view word) {
    while (!word.empty() && !is_kept(word.front()))
        word.remove_prefix(1);
    while (!word.empty() && !is_kept(word.back()))
        word.remove_suffix(1);
    return word;
}

} // namespace

bool is_callsign(std::string_view word) {
    word = trim_word(word);
    // The longest "/" piece carries the callsign (EA8/Q9TEST, Q9TEST/P); a later piece wins a
    // tie. Lengths are in characters.
    std::string_view piece;
    std::size_t piece_len = 0;
    for (std::size_t start = 0;;) {
        const std::size_t slash = word.find('/', start);
        const std::string_view p = word.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const std::size_t len = utf8_char_count(p);
        if (len >= piece_len) {
            piece = p;
            piece_len = len;
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (piece_len < 3 || piece_len > 7)
        return false;
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return is_upper(c) || is_digit(c); }))
        return false;
    if (!is_upper(piece.back()))
        return false;
    const std::size_t last_digit = piece.find_last_of("0123456789");
    if (last_digit == std::string_view::npos)
        return false;
    const std::size_t prefix = last_digit + 1, suffix = piece.size() - prefix;
    // The suffix after the last digit is all letters by construction.
    return prefix >= 2 && prefix <= 4 && suffix >= 1 && suffix <= 4;
}

void note_heard_call(std::vector<std::string> &calls, std::string_view word,
                     std::string_view my_call) {
    const std::string_view call = trim_word(word);
    if (!is_callsign(call) || call == my_call)
        return;
    std::erase(calls, call);
    calls.emplace_back(call);
    constexpr std::size_t LIMIT = 10;
    if (calls.size() > LIMIT)
        calls.erase(calls.begin(), calls.end() - LIMIT);
}

} // namespace telvik
