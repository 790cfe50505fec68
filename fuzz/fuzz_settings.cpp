// Any text as "settings.json": reading must not crash, and whatever is accepted must be written
// so that it reads back to the same record, in both forms.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/callsign.h"
#include "settings/demod_settings_json.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace telvik;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const auto s = settings_from_json(text)) {
        const std::string pretty = settings_pretty_json(*s);
        const auto from_pretty = settings_from_json(pretty);
        const auto from_compact = settings_from_json(settings_compact_json(*s));
        if (!from_pretty || *from_pretty != *s || !from_compact || *from_compact != *s)
            std::abort();
        if (settings_pretty_json(*from_pretty) != pretty)
            std::abort();
    }
    if (const auto d = demod_settings_from_json(text))
        if (demod_settings_from_json(demod_settings_json(*d)) != *d)
            std::abort();
    // Received words are just as arbitrary.
    std::vector<std::string> calls;
    note_heard_call(calls, text, "N0CALL");
    if (calls.size() > 1)
        std::abort();
    return 0;
}
