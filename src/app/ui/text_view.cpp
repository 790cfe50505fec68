#include "app/ui/text_view.h"

#include "app/ui/glyphs.h"
#include "app/ui/kit.h"
#include "text/utf8.h"

#include <algorithm>
#include <cmath>

namespace telvik::ui {

namespace {

// What the toolkit draws for a character: emoji on their own glyphs, characters it cannot
// store as the replacement sign, control characters as spaces; 0 for nothing at all.
ImWchar shown(char32_t cp) {
    // U+FE0F only asks for the emoji form of the character before it, so it gets neither glyph nor
    // width.
    if (cp == 0xFE0F)
        return 0;
    if (cp < 0x20)
        return ' ';
    if (cp > 0xFFFF) {
        const char16_t g = emoji_glyph(cp);
        return g != 0 ? static_cast<ImWchar>(g) : static_cast<ImWchar>(0xFFFD);
    }
    return static_cast<ImWchar>(cp);
}

// Three bytes are enough, because shown returns nothing above U+FFFF. U+20AC, for example, becomes
// E2 82 AC.
void append_utf8(std::string &out, ImWchar c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A visual row: bytes [begin, end) of line `line` (relative to the view's first line); the row
// with line == the number of lines is the empty one after the final line feed.
struct Row {
    std::size_t line;
    std::size_t begin, end;
    // Marks the row that ends its line, where a selection running on also covers the line feed.
    bool last_of_line;
};

// Splits all lines into rows for one font size and width, and measures within them. It holds only
// a span over the lines, so they must outlive it. Wrapping, hit testing and drawing all measure
// with advance; a width computed elsewhere would make the selection drift away from the letters.
class Layout {
public:
    Layout(std::span<const TextViewLine> lines, ImFont *font, float size, float width)
        : lines_(lines), font_(font), scale_(size / font->FontSize) {
        space_ = advance(' ');
        for (std::size_t l = 0; l < lines.size(); ++l)
            wrap(l, width);
        // This row makes the place after the last line feed clickable and ensures that rows is
        // never empty, which row_of needs for its rows.size() - 1.
        rows.push_back({lines.size(), 0, 0, true});
    }

    // The font reports widths at its own FontSize; a 16 px font drawn at 24 px has them multiplied
    // by 1.5.
    float advance(char32_t cp) const {
        const ImWchar c = shown(cp);
        return c == 0 ? 0.0f : font_->GetCharAdvance(c) * scale_;
    }
    float space() const { return space_; }

    const std::string &text(const Row &r) const {
        // Lets a reference be returned even for the row after the last line, which has no text
        // behind it.
        static const std::string empty;
        return r.line < lines_.size() ? lines_[r.line].text : empty;
    }

    // x of byte `byte` within the row, from the row's left edge.
    float x_at(const Row &r, std::size_t byte) const {
        const std::string &t = text(r);
        float x = 0;
        // A byte past the row's end gives the row's full width, and one inside a character counts
        // that character whole.
        for (std::size_t i = r.begin; i < std::min(byte, r.end);) {
            const Utf8Char c = utf8_char_at(t, i);
            x += advance(c.cp);
            i += c.len;
        }
        return x;
    }

    // The place nearest to x within the row.
    std::size_t byte_at(const Row &r, float x) const {
        const std::string &t = text(r);
        float at = 0;
        for (std::size_t i = r.begin; i < r.end;) {
            const Utf8Char c = utf8_char_at(t, i);
            const float a = advance(c.cp);
            // A character's middle decides. With widths of 8 px, x = 11 gives the start of the
            // second character and x = 12 the place after it.
            if (x < at + a / 2)
                return i;
            at += a;
            i += c.len;
        }
        return r.end;
    }

    std::vector<Row> rows;

private:
    // Fills each row as far as it goes, with brk holding the latest place after a space where it
    // may end. The rows of a line join without gaps, each beginning at the byte where the one
    // before ended, and an empty line still gets one empty row.
    void wrap(std::size_t l, float width) {
        const std::string &t = lines_[l].text;
        std::size_t begin = 0, i = 0, brk = std::string::npos;
        float x = 0;
        while (i < t.size()) {
            const Utf8Char c = utf8_char_at(t, i);
            const float a = advance(c.cp);
            if (c.cp == U' ') { // spaces may hang past the edge; a row can start after them
                x += a;
                i += c.len;
                brk = i;
                continue;
            }
            // The test i > begin lets a character wider than the view have a row to itself,
            // instead of putting an empty row before it.
            if (x + a > width && i > begin) {
                // Without a space in the row, the word itself is cut at i. For "ab cdef" in a
                // width of five equal characters, the e no longer fits, brk is 3, and the rows
                // become bytes 0 to 3 and 3 to 7.
                const std::size_t end = brk != std::string::npos && brk > begin ? brk : i;
                rows.push_back({l, begin, end, false});
                begin = end;
                brk = std::string::npos;
                x = 0;
                // The characters from the break up to i were already passed and now stand in the
                // new row, so their width is added up again.
                for (std::size_t k = begin; k < i;) {
                    const Utf8Char d = utf8_char_at(t, k);
                    x += advance(d.cp);
                    k += d.len;
                }
            }
            x += a;
            i += c.len;
        }
        rows.push_back({l, begin, t.size(), true});
    }

    std::span<const TextViewLine> lines_;
    ImFont *font_;
    float scale_;
    float space_ = 0;
};

// The word (bytes between spaces) around a place.
std::pair<std::size_t, std::size_t> word_at(const std::string &t, std::size_t byte) {
    // Both ends start at the place and move outwards to a space or the end of the line. In "CQ DE
    // K", byte 4 gives 3 and 5; between two spaces both ends stay equal and the word is empty.
    // Comparing single bytes works because a space never occurs inside a longer UTF-8 character.
    std::size_t b = std::min(byte, t.size()), e = b;
    while (b > 0 && t[b - 1] != ' ')
        --b;
    while (e < t.size() && t[e] != ' ')
        ++e;
    return {b, e};
}

} // namespace

std::optional<PickedWord> text_view(const char *id, std::span<const TextViewLine> lines,
                                    std::size_t first, ImFont *font, TextViewState &state,
                                    const TextViewKeys &keys, Probes *probes) {
    std::optional<PickedWord> picked;
    ImGui::PushID(id);
    ImGui::PushFont(font);
    ImFont *f = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float row_h = size;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const Layout layout(lines, f, size, width);
    const std::vector<Row> &rows = layout.rows;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 clip_min = draw->GetClipRectMin(), clip_max = draw->GetClipRectMax();
    const ImGuiIO &io = ImGui::GetIO();
    const TextPos end_pos{first + lines.size(), 0};

    auto row_of = [&](float y) {
        const float r = std::floor((y - origin.y) / row_h);
        if (r < 0)
            return std::size_t{0};
        return std::min(static_cast<std::size_t>(r), rows.size() - 1);
    };
    auto place_at = [&](ImVec2 p) {
        if (p.y < origin.y)
            return TextPos{first, 0};
        const Row &r = rows[row_of(p.y)];
        if (r.line == lines.size())
            return end_pos;
        return TextPos{first + r.line, layout.byte_at(r, p.x - origin.x)};
    };

    // The pointer: click, drag, double click for a word, right click for the menu.
    const bool hovered = ImGui::IsWindowHovered() && io.MousePos.x >= clip_min.x &&
                         io.MousePos.x < clip_max.x && io.MousePos.y >= clip_min.y &&
                         io.MousePos.y < clip_max.y;
    // A click into the view's own menu keeps the copy keys with the view.
    if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
         ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
        !ImGui::IsPopupOpen("##menu"))
        state.focused = hovered;
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const TextPos p = place_at(io.MousePos);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && p.line < end_pos.line) {
            const auto [b, e] = word_at(lines[p.line - first].text, p.byte);
            state.anchor = {p.line, b};
            state.cursor = {p.line, e};
            state.dragging = false;
            if (b < e)
                picked = PickedWord{p.line, b, e};
        } else {
            if (!io.KeyShift)
                state.anchor = p;
            state.cursor = p;
            state.dragging = true;
        }
    }
    if (state.dragging) {
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            state.dragging = false;
        } else {
            // Past the top or bottom edge the view scrolls on, one row per frame.
            if (io.MousePos.y < clip_min.y)
                ImGui::SetScrollY(ImGui::GetScrollY() - row_h);
            else if (io.MousePos.y >= clip_max.y)
                ImGui::SetScrollY(ImGui::GetScrollY() + row_h);
            state.cursor = place_at(io.MousePos);
        }
    }
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        ImGui::OpenPopup("##menu");

    bool copy = keys.copy && state.focused;
    if (keys.select_all && state.focused) {
        state.anchor = {first, 0};
        state.cursor = end_pos;
    }
    if (ImGui::BeginPopup("##menu")) {
        Probes unnoted; // off: nothing noted where no probes were given
        Probes &noted = probes != nullptr ? *probes : unnoted;
        if (menu_item(noted, "rx_menu/Copia", "Copia", "Ctrl+C", state.has_selection()))
            copy = true;
        if (menu_item(noted, "rx_menu/Seleziona tutto", "Seleziona tutto", "Ctrl+A")) {
            state.anchor = {first, 0};
            state.cursor = end_pos;
            state.focused = true;
        }
        ImGui::EndPopup();
    }
    if (copy && state.has_selection()) {
        const std::string text =
            view_text(lines, first, state.selection_begin(), state.selection_end());
        ImGui::SetClipboardText(text.c_str());
    }

    // The rows in sight: backgrounds of the search, the selection, then the letters.
    const TextPos sel_b = state.selection_begin(), sel_e = state.selection_end();
    const bool selecting = state.has_selection();
    const ImU32 sel_colour = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    const std::size_t top = row_of(clip_min.y), bottom = row_of(clip_max.y);
    std::string piece;
    for (std::size_t ri = top; ri <= bottom && ri < rows.size(); ++ri) {
        const Row &r = rows[ri];
        if (r.line == lines.size())
            break;
        const TextViewLine &line = lines[r.line];
        const std::size_t abs = first + r.line;
        const float y = origin.y + static_cast<float>(ri) * row_h;

        for (const TextSpan &s : line.spans) {
            if (s.background == 0 || s.end <= r.begin || s.begin >= r.end)
                continue;
            const float x0 = layout.x_at(r, std::max(s.begin, r.begin));
            const float x1 = layout.x_at(r, std::min(s.end, r.end));
            draw->AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + row_h),
                                s.background);
        }
        if (selecting && sel_b <= TextPos{abs, r.end} && sel_e >= TextPos{abs, r.begin}) {
            const std::size_t a = sel_b.line < abs ? r.begin : std::max(r.begin, sel_b.byte);
            const std::size_t b = sel_e.line > abs ? r.end : std::min(r.end, sel_e.byte);
            float x0 = layout.x_at(r, a), x1 = layout.x_at(r, b);
            if (r.last_of_line && sel_e.line > abs) // the line feed is selected too
                x1 += layout.space();
            if (x1 > x0)
                draw->AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + row_h),
                                    sel_colour);
        }
        for (const TextSpan &s : line.spans) {
            const std::size_t b = std::max(s.begin, r.begin), e = std::min(s.end, r.end);
            if (b >= e)
                continue;
            piece.clear();
            for (std::size_t i = b; i < e;) {
                const Utf8Char c = utf8_char_at(line.text, i);
                if (const ImWchar g = shown(c.cp); g != 0)
                    append_utf8(piece, g);
                i += c.len;
            }
            const float x = layout.x_at(r, b);
            draw->AddText(f, size, ImVec2(origin.x + x, y), s.colour, piece.c_str(),
                          piece.c_str() + piece.size());
        }
    }

    ImGui::Dummy(ImVec2(width, static_cast<float>(rows.size()) * row_h));
    // Follows new text while at the bottom; once scrolled up it stays put.
    state.at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    if (state.at_bottom && !state.dragging)
        ImGui::SetScrollHereY(1.0f);
    ImGui::PopFont();
    ImGui::PopID();
    return picked;
}

} // namespace telvik::ui
