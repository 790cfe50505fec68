#pragma once

#include <string>
#include <vector>

namespace telvik {

// A macro button: its caption and the text it sends, placeholders and markers included.
struct Macro {
    std::string label, text;
    bool operator==(const Macro &) const = default;
};

// The eight built-in macros of F1 to F8, in key order; a fresh list on every call.
std::vector<Macro> default_macros();

} // namespace telvik
