#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The content and selection of a read-only text view: coloured lines, places between
// characters, and the text a selection copies.
namespace telvik::ui {

// A place between two characters: a line of the owner's list and a byte offset in its text.
// One past the last line (byte 0) is the place after the final line feed.
struct TextPos {
    std::size_t line = 0;
    std::size_t byte = 0;
    auto operator<=>(const TextPos &) const = default;
};

// A byte range of a line's text in one colour (packed, see colour.h), on a background when
// `background` is not 0.
struct TextSpan {
    std::size_t begin = 0, end = 0;
    std::uint32_t colour = 0;
    std::uint32_t background = 0;
    bool operator==(const TextSpan &) const = default;
};

// One line of the view (UTF-8, no line feed); its spans cover the text in order. The view
// shows a line feed after every line.
struct TextViewLine {
    std::string text;
    std::vector<TextSpan> spans;
    bool operator==(const TextViewLine &) const = default;
};

struct TextViewState {
    TextPos anchor, cursor; // the selection lies between them; empty when they are equal
    bool dragging = false;
    bool focused = false;  // clicked last: Ctrl+C and Ctrl+A are meant for the view
    bool at_bottom = true; // new text keeps the view at the bottom

    bool has_selection() const { return anchor != cursor; }
    TextPos selection_begin() const { return anchor < cursor ? anchor : cursor; }
    TextPos selection_end() const { return anchor < cursor ? cursor : anchor; }
    void clear_selection() {
        anchor = cursor = {};
        dragging = false;
    }
    // The owner dropped `removed` lines from the front of its list: keep the selection on the
    // same text, or drop it when that text is gone.
    void lines_removed(std::size_t removed);
};

// The text of lines [from, to) of `lines` (numbered from `first`) as the view shows it: every
// line followed by a line feed. Places outside the lines are pulled to the nearest one.
std::string view_text(std::span<const TextViewLine> lines, std::size_t first, TextPos from,
                      TextPos to);

} // namespace telvik::ui
