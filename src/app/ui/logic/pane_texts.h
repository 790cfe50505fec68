#pragma once

#include "app/rtty_app.h"
#include "app/ui/logic/text_lines.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the receive and transmit panes compute from the application's state, apart from drawing.
namespace telvik::ui {

inline constexpr std::size_t RX_SHOWN_LINES = 400; // newest lines laid out in the receive pane
inline constexpr std::size_t CALL_BUTTONS = 6;     // newest callsigns offered as buttons
inline constexpr std::size_t MACRO_BUTTONS = 8;    // F1 to F8

// The reports the QSO row offers, in the order offered.
inline constexpr std::string_view RST_REPORTS[] = {"599", "579", "569", "559", "449",
                                                   "339", "448", "337", "225", "111"};

// The receive pane's colours, packed (see colour.h).
struct RxColours {
    std::uint32_t rx, tx, info, callsign, search, background;
    std::uint32_t on_search; // the letters of a word on the search background (0: its own)
};
RxColours rx_colours(bool dark);

// The receive pane's text for `lines`: each run cut into words at spaces, the words coloured by
// their kind, received callsigns in their own colour, words holding `filter` (trimmed, any
// case) on the search background; spaces keep the kind's colour and no background.
std::vector<TextViewLine> rx_text_lines(std::span<const Line> lines, std::string_view filter,
                                        bool dark);

// Enter in the transmit box: whatever line feeds the box ends with become exactly one.
void end_with_one_line_feed(std::string &text);

} // namespace telvik::ui
