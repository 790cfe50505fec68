#pragma once

#include <string>
#include <string_view>

namespace telvik {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Decodes UTF-8; every byte that does not belong to a well-formed sequence (stray continuation,
// truncated or overlong sequence, surrogate, beyond U+10FFFF) becomes one U+FFFD.
std::u32string utf8_decode(std::string_view text);

// Appends the UTF-8 form of `ch`; a surrogate or a value beyond U+10FFFF is written as U+FFFD.
void utf8_append(std::string &out, char32_t ch);

std::string utf8_encode(std::u32string_view text);

} // namespace telvik
