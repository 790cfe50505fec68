#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/qso_log.h"

namespace telvik {

// The entries of `contest` as a Cabrillo 3.0 log sent by `my_call`: the header, one QSO line
// per entry in log order, then END-OF-LOG:. Entries of other contests, and those made outside
// a contest, are left out. A callsign column is 13 wide or as wide as its longest callsign, so
// the columns after it stay aligned from line to line.
std::string cabrillo(const std::vector<QsoEntry> &log, std::string_view contest,
                     std::string_view my_call);

// False for a callsign left empty or at the settings' placeholder: a Cabrillo log must name the
// station that sent it.
bool cabrillo_call_set(std::string_view my_call);

// The frequency field of a QSO line: whole kHz below 30 MHz, the band's designator above
// ("50", "144").
std::string cabrillo_freq(double freq_khz);

} // namespace telvik
