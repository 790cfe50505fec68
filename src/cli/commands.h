#pragma once

#include <span>
#include <string>

// The subcommands of telvik-cli. Each takes the arguments after its own name and returns the
// process exit code: 0 done, 1 the input could not be read, 2 a bad option.
namespace telvik::cli {

int run_decode(std::span<const std::string> args);
int run_encode(std::span<const std::string> args);
int run_adif(std::span<const std::string> args);
int run_cabrillo(std::span<const std::string> args);
// Reads the radio's frequency and mode through Hamlib, or lists its models.
int run_rig(std::span<const std::string> args);
// Decodes every RTTY station of the passband at once: their text, or spots.
int run_skim(std::span<const std::string> args);

} // namespace telvik::cli
