/*
 * Keeps a selection in step with lines dropped from the front of the list, and cuts the selected
 * text out of the lines still held. Line numbers are the owner's, so view_text subtracts `first`
 * to index its span.
 */
#include "app/ui/logic/text_lines.h"

#include <algorithm>

namespace telvik::ui {

void TextViewState::lines_removed(std::size_t removed) {
    if (anchor.line < removed || cursor.line < removed) {
        clear_selection();
        return;
    }
    anchor.line -= removed;
    cursor.line -= removed;
}

std::string view_text(std::span<const TextViewLine> lines, std::size_t first, TextPos from,
                      TextPos to) {
    const TextPos lo{first, 0}, hi{first + lines.size(), 0};
    from = std::clamp(from, lo, hi);
    to = std::clamp(to, lo, hi);
    std::string out;
    // A `to` one past the last line has no text to read, but makes the last line end with its line
    // feed.
    for (std::size_t l = from.line; l <= to.line && l < hi.line; ++l) {
        const std::string &t = lines[l - first].text;
        const std::size_t b = l == from.line ? std::min(from.byte, t.size()) : 0;
        const std::size_t e = l == to.line ? std::min(to.byte, t.size()) : t.size();
        if (b < e)
            out.append(t, b, e - b);
        if (l < to.line)
            out += '\n';
    }
    return out;
}

} // namespace telvik::ui
