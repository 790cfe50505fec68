#pragma once

#include <string>
#include <string_view>

namespace telvik {

// A blank of Unicode (its White_Space characters: the ASCII blanks, NEL, no-break space, the
// typographic spaces, line and paragraph separators, ideographic space).
bool is_blank_char(char32_t c);
// True when `text` (UTF-8) holds nothing but blanks.
bool is_blank(std::string_view text);
// `text` without blanks at either end.
std::string_view trim_white(std::string_view text);

// Letters in upper case (ASCII and Latin-1); everything else unchanged.
std::string upper_case(std::string_view text);

// Every occurrence of `from` (not empty) replaced by `to`, scanning on after each replacement
// so that a value holding the placeholder itself is not expanded again.
void replace_all(std::string &text, std::string_view from, std::string_view to);

} // namespace telvik
