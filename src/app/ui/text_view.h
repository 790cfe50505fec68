#pragma once

#include <imgui.h>

#include <compare>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

// A read-only view of coloured, wrapped text in which the operator selects with the mouse and
// copies (Ctrl+C or the right-click menu). The toolkit's own text is either coloured or
// selectable, never both.
namespace telvik::ui {

// A place between two characters: a line of the owner's list and a byte offset in its text.
// One past the last line (byte 0) is the place after the final line feed.
struct TextPos {
    std::size_t line = 0;
    std::size_t byte = 0;
    auto operator<=>(const TextPos &) const = default;
};

// A byte range of a line's text in one colour, on a background when `background` is not 0.
struct TextSpan {
    std::size_t begin = 0, end = 0;
    ImU32 colour = 0;
    ImU32 background = 0;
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

struct TextViewKeys {
    bool copy = false;       // Ctrl+C this frame
    bool select_all = false; // Ctrl+A this frame
};

// The text of lines [from, to) of `lines` (numbered from `first`) as the view shows it: every
// line followed by a line feed. Places outside the lines are pulled to the nearest one.
std::string view_text(std::span<const TextViewLine> lines, std::size_t first, TextPos from,
                      TextPos to);

// Draws the view in the current window's remaining area, which it scrolls. `lines[i]` is line
// `first + i` of the owner's list. Wraps at spaces where it can, inside a word where it must.
void text_view(const char *id, std::span<const TextViewLine> lines, std::size_t first, ImFont *font,
               TextViewState &state, const TextViewKeys &keys);

} // namespace telvik::ui
