#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 for every module: a byte that does not belong to a well-formed sequence (stray
// continuation, truncated or overlong sequence, surrogate, beyond U+10FFFF) counts as one
// U+FFFD wherever text is decoded, measured or drawn.
namespace telvik {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Length of the well-formed sequence starting at text[i], or 0 when the byte there begins none
// (also when i is past the end).
std::size_t utf8_length(std::string_view text, std::size_t i);

// The character starting at text[i] (i inside the text) and its length in bytes; a byte that
// begins no well-formed sequence is U+FFFD of length 1.
struct Utf8Char {
    char32_t cp;
    std::size_t len;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t i);

// Number of characters in the text.
std::size_t utf8_char_count(std::string_view text);

std::u32string utf8_decode(std::string_view text);

// Appends the UTF-8 form of `ch`; a surrogate or a value beyond U+10FFFF is written as U+FFFD.
void utf8_append(std::string &out, char32_t ch);

std::string utf8_encode(std::u32string_view text);

} // namespace telvik
