#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Spots: the callsigns a channel copies while they call, and the DX-cluster line a logger
// reads them from.
namespace telvik {

// The callsigns of `line` heard calling: the word after CQ, TEST, QRZ or DE, or a callsign
// written twice in the line, in order of appearance (each occurrence in a calling context
// once). `previous` is the last word of the channel's line before, so "CQ" at the end of one
// line still calls the first word of the next. Words are upper case as RTTY prints them.
std::vector<std::string> calling_calls(std::string_view line, std::string_view previous = {});

// The last word of `line` (empty when it ends blank).
std::string_view last_word(std::string_view line);

struct Spot {
    double khz = 0; // the Mark on the air
    std::string call;
    int snr_db = 0;
    double baud = 45.45;
    std::chrono::system_clock::time_point utc;
    bool operator==(const Spot &) const = default;
};

// One spot line, without its line end, in the columns cluster nodes send them in; the spotter
// is `spotter_call(my_call)`.
std::string format_spot(const Spot &spot, std::string_view my_call);

// `my_call` as a spotter's call: upper case, letters, digits and "/" only (N0CALL when nothing
// is left).
std::string spotter_call(std::string_view my_call);

// The same callsign within SAME_KHZ of a spot of it is spotted again only after REPEAT.
class SpotRepeats {
public:
    static constexpr double SAME_KHZ = 0.2;
    static constexpr std::chrono::minutes REPEAT{10};
    // True (and remembered) when `spot` may go out now.
    bool admit(const Spot &spot);

private:
    std::vector<Spot> recent_;
};

} // namespace telvik
