/*
 * Builds the lines of the text pane, merging neighbouring text of one kind into a single run and
 * dropping the oldest lines in batches. Ordinary text goes to the last line, while the two
 * loop-back streams write to lines remembered by index. The list is never left empty, because the
 * writers use its last line unchecked.
 */
#include "app/received_text.h"

#include <algorithm>

namespace telvik {

namespace {

void append_run(Line &line, Kind kind, std::string_view text) {
    auto &runs = line.runs;
    if (!runs.empty() && runs.back().first == kind)
        runs.back().second += text;
    else
        runs.emplace_back(kind, std::string(text));
}

} // namespace

void ReceivedText::push_line() {
    ++changes_;
    const bool trim = lines_.size() >= MAX_LINES;
    lines_.emplace_back();
    // With 3000 lines the new one makes 3001 and 500 go, leaving 2501. The remembered indexes
    // shift along: 2999 becomes 2499, while 120 was dropped and is forgotten.
    if (trim) {
        lines_.erase(lines_.begin(), lines_.begin() + TRIM_LINES);
        for (std::optional<std::size_t> *at : {&loop_echo_line_, &loop_copy_line_})
            if (*at)
                *at = **at >= TRIM_LINES ? std::optional(**at - TRIM_LINES) : std::nullopt;
    }
}

void ReceivedText::close_line() {
    if (!lines_.back().runs.empty())
        push_line();
}

void ReceivedText::push_text(Kind kind, std::string_view text) {
    ++changes_;
    append_run(lines_.back(), kind, text);
}

void ReceivedText::info(std::string_view text) {
    close_line();
    push_text(Kind::Info, text);
    push_line();
}

void ReceivedText::clear() {
    replace({Line{}});
}

void ReceivedText::replace(std::vector<Line> lines) {
    lines_ = std::move(lines);
    if (lines_.empty())
        lines_.emplace_back();
    ++changes_;
}

void ReceivedText::begin_loop() {
    loop_echo_line_ = lines_.size() - 1; // the echo's first line comes before its copy
}

void ReceivedText::push_loop_text(bool echo, Kind kind, std::string_view text) {
    std::optional<std::size_t> &mine = echo ? loop_echo_line_ : loop_copy_line_;
    const std::optional<std::size_t> &other = echo ? loop_copy_line_ : loop_echo_line_;
    if (mine && *mine >= lines_.size()) // the text was cleared meanwhile
        mine.reset();
    if (!mine) {
        // A new line at the end; the last one serves when it is empty or holds only a time
        // stamp, and is not the other stream's.
        const Line &last = lines_.back();
        const bool free = std::all_of(last.runs.begin(), last.runs.end(),
                                      [](const auto &run) { return run.first == Kind::Info; });
        if (!free || other == lines_.size() - 1)
            push_line();
        // The index is taken after push_line, which may have trimmed the list and shifted every
        // position.
        mine = lines_.size() - 1;
    }
    ++changes_;
    append_run(lines_[*mine], kind, text);
}

void ReceivedText::end_loop_line(bool echo) {
    // Only the index is forgotten; the stream's next text looks for a line, so no blank one is
    // added here.
    ++changes_;
    (echo ? loop_echo_line_ : loop_copy_line_).reset();
}

void ReceivedText::end_loop() {
    loop_echo_line_.reset();
    loop_copy_line_.reset();
}

} // namespace telvik
