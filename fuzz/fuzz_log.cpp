// Any text as "log.json": reading must not crash, an accepted log must read back the same from
// the text we write, and its ADIF and Cabrillo exports must be made without trouble.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/cabrillo.h"
#include "settings/qso_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace telvik;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto log = log_from_json(text);
    if (!log)
        return 0;
    const std::string written = log_to_json(*log);
    const auto back = log_from_json(written);
    if (!back || *back != *log || log_to_json(*back) != written)
        std::abort();
    const std::string exported = adif(*log);
    if (!exported.starts_with("Registro esportato da Telvik\n"))
        std::abort();
    // The Cabrillo file of the first entry's contest, whatever the entries hold.
    const std::string contest = log->empty() ? std::string("X") : log->front().contest;
    if (!cabrillo(*log, contest, "Q9ME").ends_with("END-OF-LOG:\n"))
        std::abort();
    return 0;
}
