#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvik {

// What a run of text is: received, transmitted echo, or the program's own.
enum class Kind : std::uint8_t { Rx = 0, Tx = 1, Info = 2 };

// One line of the text pane. Adjacent runs never share a kind.
struct Line {
    std::vector<std::pair<Kind, std::string>> runs; // UTF-8 texts

    bool operator==(const Line &) const = default;
};

// Lines kept in the text pane before the oldest are dropped, and how many go at once.
inline constexpr std::size_t MAX_LINES = 3000, TRIM_LINES = 500;

// The text pane's lines: received text, the transmitted echo and the program's own messages.
// There is always a last line, the one being written.
class ReceivedText {
public:
    const std::vector<Line> &lines() const { return lines_; }
    // Moves with every change of the lines.
    std::uint64_t changes() const { return changes_; }

    void push_line();
    // Ends the last line unless it is empty.
    void close_line();
    void push_text(Kind kind, std::string_view text);
    // A message of the program's own, on a line of its own.
    void info(std::string_view text);
    // Empties the pane.
    void clear();
    // Puts `lines` in place of the text (at least one line).
    void replace(std::vector<Line> lines);

    // During a loop-back test the echo and the decoded copy each keep lines of their own (the
    // echo as sent, then the copy below it), instead of mixing on one line character by
    // character. `begin_loop` makes the last line the echo's first; `end_loop_line` ends the
    // stream's line; text goes to the stream's line.
    void begin_loop();
    void push_loop_text(bool echo, Kind kind, std::string_view text);
    void end_loop_line(bool echo);
    void end_loop();

private:
    std::vector<Line> lines_{Line{}};
    // The lines the loop-back test's echo and copy are being written to, while it runs.
    std::optional<std::size_t> loop_echo_line_, loop_copy_line_;
    std::uint64_t changes_ = 0;
};

} // namespace telvik
