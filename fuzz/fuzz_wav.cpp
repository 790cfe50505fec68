// Any bytes as a WAV file to play: the reader returns samples or an error, nothing else.
#include <cstdint>
#include <span>

#include "wav/read_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto samples = telvik::parse_wav(std::span<const std::uint8_t>(data, size));
    (void)samples;
    return 0;
}
