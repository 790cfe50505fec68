#pragma once

#include "app/ui/logic/text_lines.h"
#include "app/ui/ui_state.h"

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>

// A read-only view of coloured, wrapped text in which the operator selects with the mouse and
// copies (Ctrl+C or the right-click menu). The toolkit's own text is either coloured or
// selectable, never both.
namespace telvik::ui {

struct TextViewKeys {
    bool copy = false;       // Ctrl+C this frame
    bool select_all = false; // Ctrl+A this frame
};

// The word a double click picked: bytes [begin, end) of line `line` of the owner's list.
struct PickedWord {
    std::size_t line = 0, begin = 0, end = 0;
    bool operator==(const PickedWord &) const = default;
};

// Draws the view in the current window's remaining area, which it scrolls. `lines[i]` is line
// `first + i` of the owner's list. Wraps at spaces where it can, inside a word where it must.
// A double click selects a word and returns it for this frame. The menu's entries are probed as
// "rx_menu/<entry>" when `probes` is given.
std::optional<PickedWord> text_view(const char *id, std::span<const TextViewLine> lines,
                                    std::size_t first, ImFont *font, TextViewState &state,
                                    const TextViewKeys &keys, Probes *probes = nullptr);

} // namespace telvik::ui
