#pragma once

#include <string>
#include <string_view>

namespace telvik {

// `text` without white space at either end.
std::string_view trim_white(std::string_view text);

// Letters in upper case (ASCII and Latin-1); everything else unchanged.
std::string upper_case(std::string_view text);

} // namespace telvik
