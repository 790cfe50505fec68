#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace telvik {

inline constexpr int MAX_FPS_LIMIT = 1000;

// What the window's command line asks for.
struct CommandLine {
    std::optional<std::filesystem::path> screenshot; // "--screenshot PATH"
    std::optional<int> max_fps;                      // "--max-fps N": 1 to MAX_FPS_LIMIT
    bool help = false;                               // "--help" or "-h": print the usage
    bool version = false;                            // "--version": print the version
    bool operator==(const CommandLine &) const = default;
};

// Reads the arguments after the program's name. Options take their value as the next argument
// or after "=" ("--max-fps=30"); an option given twice counts the last time. The message for
// the operator when an option is unknown, its value is missing, or a value is not what it
// takes; there are no arguments other than options.
std::expected<CommandLine, std::string> parse_command_line(int argc, const char *const *argv);

// The usage text for --help and after a bad command line.
extern const char *const WINDOW_USAGE;

} // namespace telvik
