#include "app/ui/logic/pane_texts.h"

#include "app/ui/logic/colour.h"
#include "settings/callsign.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace telvik::ui {

RxColours rx_colours(bool dark) {
    return {
        .rx = dark ? packed({225, 232, 240, 255}) : packed({20, 24, 30, 255}),
        .tx = packed({255, 110, 110, 255}),
        .info = packed({120, 150, 190, 255}),
        .callsign = packed({255, 210, 90, 255}),
        .search = packed({120, 90, 0, 255}),
        .background = dark ? packed({12, 15, 21, 255}) : packed({250, 250, 252, 255}),
    };
}

std::string_view trim_white(std::string_view text) {
    constexpr std::string_view WHITE = " \t\n\r\f\v";
    const std::size_t b = text.find_first_not_of(WHITE);
    if (b == std::string_view::npos)
        return {};
    return text.substr(b, text.find_last_not_of(WHITE) - b + 1);
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char &c = out[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE except U+00F7 (the division sign): their capitals are 0x20 lower.
            const auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7)
                out[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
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
            const std::size_t base = v.text.size();
            v.text += text;
            std::size_t pos = 0;
            while (pos < text.size()) {
                const std::size_t word_end = std::min(text.find(' ', pos), text.size());
                const std::size_t space_end =
                    std::min(text.find_first_not_of(' ', word_end), text.size());
                const std::string_view word(text.data() + pos, word_end - pos);
                if (!word.empty()) {
                    TextSpan s{base + pos, base + word_end, kind_colour, 0};
                    if (kind == Kind::Rx && is_callsign(word))
                        s.colour = col.callsign;
                    if (!search.empty() && upper_case(word).find(search) != std::string::npos)
                        s.background = col.search;
                    v.spans.push_back(s);
                }
                if (space_end > word_end)
                    v.spans.push_back({base + word_end, base + space_end, kind_colour, 0});
                pos = space_end;
            }
        }
    }
    return out;
}

std::optional<QsoEntry> qso_entry(const QsoEntry &qso, double dial_khz,
                                  std::chrono::system_clock::time_point utc) {
    const std::string_view call = trim_white(qso.call);
    if (call.empty())
        return std::nullopt;
    const std::tm t = fmt::gmtime(std::chrono::system_clock::to_time_t(utc));
    QsoEntry e = qso;
    e.call = upper_case(call);
    e.date = fmt::format("{:%Y-%m-%d}", t);
    e.time = fmt::format("{:%H:%M}", t);
    e.freq_khz = dial_khz;
    return e;
}

void end_with_one_line_feed(std::string &text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += '\n';
}

} // namespace telvik::ui
