/*
 * Splits a subcommand's arguments into options, values and positionals, and checks and reports
 * what was given. ArgReader keeps one position that next() and value() both advance, so a caller
 * loops until done(), calls next(), and asks for value() before the following next(). The checking
 * helpers return a problem text or nothing, which the caller passes to usage_error.
 */
#include "cli/cli_options.h"

#include "dsp/tuning_limits.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace telvik::cli {

bool ArgReader::done() const {
    // A "--" at the very end ends the options and leaves nothing to read.
    return pos_ >= args_.size() || (!ended_ && pos_ + 1 == args_.size() && args_[pos_] == "--");
}

// Requires done() to be false; that also ensures an argument follows a "--" skipped here. The
// returned view points into the caller's arguments, so they must outlive it.
std::string_view ArgReader::next() {
    if (!ended_ && args_[pos_] == "--") {
        ended_ = true;
        ++pos_;
    }
    const std::string &arg = args_[pos_++];
    inline_value_.reset();
    option_ = !ended_ && arg.size() > 1 && arg[0] == '-';
    if (option_ && arg.starts_with("--")) {
        // Splits at the first "=" only: "--call=A=B" yields "--call" and the value "A=B".
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            inline_value_ = arg.substr(eq + 1);
            return std::string_view(arg).substr(0, eq);
        }
    }
    return arg;
}

std::optional<std::string> ArgReader::value() {
    // Taking the inline value empties it, so has_inline_value() is false afterwards.
    if (inline_value_)
        return std::exchange(inline_value_, std::nullopt);
    if (done())
        return std::nullopt;
    // The next argument is taken even if it starts with "-", so "--mark -5" yields "-5" and leaves
    // the range check to refuse it.
    return args_[pos_++];
}

std::optional<double> parse_number(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text as in "12x" stops the parse early, "1e999" overflows, and "inf" parses but is
    // not finite; all three are refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<CodeSet> parse_codeset(std::string_view text) {
    if (text == "us")
        return CodeSet::Us;
    if (text == "ita2")
        return CodeSet::Ita2;
    return std::nullopt;
}

std::optional<std::string> read_value(ArgReader &reader, std::string_view name, double *number,
                                      CodeSet &codeset) {
    const auto text = reader.value();
    if (!text)
        return fmt::format("manca il valore di {}", name);
    // The pointer picks the target: the other one is untouched, and on a problem neither changes.
    if (number != nullptr) {
        const auto v = parse_number(*text);
        if (!v)
            return fmt::format("valore non valido per {}: {}", name, *text);
        *number = *v;
    } else {
        const auto set = parse_codeset(*text);
        if (!set)
            return fmt::format("valore non valido per {}: {}", name, *text);
        codeset = *set;
    }
    return std::nullopt;
}

std::optional<std::string> out_of_range(const Limit &limit) {
    const OptionRange &r = limit.range;
    if (limit.value >= r.lo && limit.value <= r.hi)
        return std::nullopt;
    return fmt::format("valore fuori dall'intervallo per {}: {} (da {} a {}{}{})", limit.name,
                       limit.value, r.lo, r.hi, *r.unit ? " " : "", r.unit);
}

std::optional<std::string> space_out_of_range(double mark, double shift) {
    // Mark and shift can each pass their own range and still add up to as much as 3650 Hz, so the
    // sum is tested separately.
    if (mark + shift <= HIGHEST_SPACE_HZ)
        return std::nullopt;
    return fmt::format("Space fuori dall'intervallo: --mark {} + --shift {} = {} Hz (al massimo {} "
                       "Hz)",
                       mark, shift, mark + shift, HIGHEST_SPACE_HZ);
}

int print_usage(std::string_view usage) {
    if (std::fwrite(usage.data(), 1, usage.size(), stdout) != usage.size() ||
        std::fflush(stdout) != 0)
        return 1;
    return 0;
}

int usage_error(std::string_view command, std::string_view problem, std::string_view usage) {
    fmt::print(stderr, "telvik-cli {}: {}\n{}", command, problem, usage);
    return 2;
}

} // namespace telvik::cli
