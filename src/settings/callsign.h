#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// True when the word, stripped of surrounding punctuation and judged by its longest
// "/"-separated piece, looks like an amateur callsign (Q9TEST, EA8/Q9TEST, 9A1AA).
bool is_callsign(std::string_view word);

// The heard-callsign rule for a completed received word: trims it, and when it is a callsign
// other than `my_call` moves it to the end of `calls` (at most ten, the oldest dropped).
void note_heard_call(std::vector<std::string> &calls, std::string_view word,
                     std::string_view my_call);

} // namespace telvik
