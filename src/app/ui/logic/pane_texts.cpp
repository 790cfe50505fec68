/*
 * Builds the coloured text of the receive pane and tidies the end of the transmit text.
 * rx_text_lines fetches one palette from rx_colours per call, then gives one view line per input
 * line, joining the texts of its runs. Its spans follow each other without gaps or overlaps.
 */
#include "app/ui/logic/pane_texts.h"

#include "app/ui/logic/colour.h"
#include "settings/callsign.h"
#include "text/words.h"

#include <algorithm>

namespace telvik::ui {

RxColours rx_colours(bool dark) {
    return {
        .rx = dark ? packed({225, 232, 240, 255}) : packed({20, 24, 30, 255}),
        .tx = packed({255, 110, 110, 255}),
        .info = packed({120, 150, 190, 255}),
        // Yellow reads on the dark background only; on the light one it is a dark ochre (over
        // 4.5:1 also on the callsign buttons' light fills).
        .callsign = dark ? packed({255, 210, 90, 255}) : packed({130, 85, 0, 255}),
        .search = packed({120, 90, 0, 255}),
        .background = dark ? packed({12, 15, 21, 255}) : packed({250, 250, 252, 255}),
        // The light look's dark letters would read at 2.8:1 on the search background.
        .on_search = dark ? 0u : packed({255, 255, 255, 255}),
    };
}

std::vector<TextViewLine> rx_text_lines(std::span<const Line> lines, std::string_view filter,
                                        bool dark) {
    const RxColours col = rx_colours(dark);
    const std::string search = upper_case(trim_white(filter));
    std::vector<TextViewLine> out;
    out.reserve(lines.size());
    for (const Line &line : lines) {
        TextViewLine &v = out.emplace_back();
        for (const auto &[kind, text] : line.runs) {
            const std::uint32_t kind_colour = kind == Kind::Rx   ? col.rx
                                              : kind == Kind::Tx ? col.tx
                                                                 : col.info;
            // Positions below count within the run, while spans count within the joined line;
            // base, taken before appending, converts between them.
            const std::size_t base = v.text.size();
            v.text += text;
            std::size_t pos = 0;
            while (pos < text.size()) {
                // At the run's end both searches return npos, which min turns into the run's
                // length. In "CQ  DE" the first pass gives word 0..2 and spaces 2..4, the second
                // word 4..6.
                const std::size_t word_end = std::min(text.find(' ', pos), text.size());
                const std::size_t space_end =
                    std::min(text.find_first_not_of(' ', word_end), text.size());
                const std::string_view word(text.data() + pos, word_end - pos);
                if (!word.empty()) {
                    TextSpan s{base + pos, base + word_end, kind_colour, 0};
                    if (kind == Kind::Rx && is_callsign(word))
                        s.colour = col.callsign;
                    // Tested word by word, so a match can't reach across a space or into the next
                    // run.
                    if (!search.empty() && upper_case(word).find(search) != std::string::npos) {
                        s.background = col.search;
                        if (col.on_search != 0)
                            s.colour = col.on_search;
                    }
                    v.spans.push_back(s);
                }
                if (space_end > word_end)
                    v.spans.push_back({base + word_end, base + space_end, kind_colour, 0});
                // Always moves forward: a run starting with spaces yields an empty word, but
                // space_end still passes them.
                pos = space_end;
            }
        }
    }
    return out;
}

// Empty text becomes a single line feed; feeds inside the text stay.
void end_with_one_line_feed(std::string &text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += '\n';
}

} // namespace telvik::ui
