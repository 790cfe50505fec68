#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace telvik::cli {

// Takes a block of samples at 11025 Hz; false stops the reading (the output failed).
using BlockSink = std::function<bool(std::span<const float>)>;

// Reads a WAV file, or with "-" standard input: a WAV stream when it starts like one, else raw
// signed 16-bit little-endian mono at the internal rate (as `arecord -f S16_LE -r 11025 -c 1`
// gives it), each read handed on at once so a live stream is decoded as it comes. Returns 0
// at the end of the input, 1 when it cannot be read (the reason printed on standard error as
// "telvik-cli COMMAND: impossibile aprire FILE: …") or the sink stopped it.
int read_audio(std::string_view command, const std::string &file, const BlockSink &sink);

} // namespace telvik::cli
