#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/qso_log.h"

namespace telvik {

// The entries of `contest` as a Cabrillo 3.0 log sent by `my_call`: the header, one QSO line
// per entry in log order, then END-OF-LOG:. Entries of other contests, and those made outside
// a contest, are left out.
std::string cabrillo(const std::vector<QsoEntry> &log, std::string_view contest,
                     std::string_view my_call);

// The frequency field of a QSO line: whole kHz below 30 MHz, the band's designator above
// ("50", "144").
std::string cabrillo_freq(double freq_khz);

} // namespace telvik
