#pragma once

#include "dsp/code_set.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small pieces shared by the subcommands' option parsers.
namespace telvik::cli {

// Walks the arguments of one subcommand. Options are "--name VALUE" or "--name=VALUE";
// anything not starting with "-" (and "-" alone) is a positional argument, and so is every
// argument after a lone "--" (so a text may begin with "-").
class ArgReader {
public:
    explicit ArgReader(std::span<const std::string> args) : args_(args) {}

    bool done() const;
    // The next argument; for "--name=VALUE" only the name part.
    std::string_view next();
    // True when the argument just read is an option (as opposed to a positional argument).
    bool is_option() const { return option_; }
    // The value of the option just read, or nothing when it has none.
    std::optional<std::string> value();
    // An option's "=VALUE" given to a flag that takes none.
    bool has_inline_value() const { return inline_value_.has_value(); }

private:
    std::span<const std::string> args_;
    std::size_t pos_ = 0;
    bool option_ = false;
    bool ended_ = false; // a "--" was read: no options after it
    std::optional<std::string> inline_value_;
};

// A finite decimal number, the whole text; nothing otherwise.
std::optional<double> parse_number(std::string_view text);

// "us" or "ita2".
std::optional<CodeSet> parse_codeset(std::string_view text);

// Reads the value of the option just read: a number into `number` when it is given, else a code
// set into `codeset`. The problem to report when the value is missing or bad, else nothing.
std::optional<std::string> read_value(ArgReader &reader, std::string_view name, double *number,
                                      CodeSet &codeset);

// The values a numeric option takes, both ends included.
struct OptionRange {
    double lo, hi;
    const char *unit; // after the numbers in the message ("Hz"), or ""
};
inline constexpr OptionRange MARK_RANGE{1.0, 2650.0, "Hz"};
inline constexpr OptionRange SHIFT_RANGE{1.0, 1000.0, "Hz"};
inline constexpr OptionRange BAUD_RANGE{1.0, 300.0, "baud"};

struct Limit {
    std::string_view name; // the option, "--mark"
    double value;
    OptionRange range;
};
// The problem to report when the value lies outside its range, else nothing.
std::optional<std::string> out_of_range(const Limit &limit);

// The problem to report when the higher tone, Mark + shift, lies above what the receivers
// hear (as the window's controls stop there), else nothing.
std::optional<std::string> space_out_of_range(double mark, double shift);

// Prints a usage text asked for with --help to standard output; the exit code (0, or 1 when
// it could not be written).
int print_usage(std::string_view usage);

// Prints "telvik-cli COMMAND: PROBLEM" and the command's usage to standard error; returns the
// exit code of a bad option.
int usage_error(std::string_view command, std::string_view problem, std::string_view usage);

} // namespace telvik::cli
