#include "app/ui/logic/pane_texts.h"
#include "app/ui/logic/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvik::ui {
namespace {

// The receive pane's text: colours by kind, received callsigns, search backgrounds.
TEST(RxText, ColoursCallsignsAndSearchFollowTheWords) {
    const RxColours c = rx_colours(true);
    const std::vector<Line> lines = {
        Line{{{Kind::Rx, " CQ Q9TEST, ACQ"}}},
        Line{{{Kind::Tx, "Q9TEST CQCQ"}, {Kind::Info, "Q9TEST"}}},
    };
    const auto v = rx_text_lines(lines, "  cq ", true);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].text, " CQ Q9TEST, ACQ");
    using S = TextSpan;
    EXPECT_EQ(v[0].spans, (std::vector<S>{{0, 1, c.rx, 0},
                                          {1, 3, c.rx, c.search},
                                          {3, 4, c.rx, 0},
                                          {4, 11, c.callsign, 0},
                                          {11, 12, c.rx, 0},
                                          {12, 15, c.rx, c.search}}));
    EXPECT_EQ(v[1].spans,
              (std::vector<S>{
                  {0, 6, c.tx, 0}, {6, 7, c.tx, 0}, {7, 11, c.tx, c.search}, {11, 17, c.info, 0}}));
    for (const char *blank : {"", "   ", "\u00A0"}) {
        // Held in a variable: the loop would otherwise run over a destroyed temporary.
        const auto shown = rx_text_lines(lines, blank, false);
        for (const S &s : shown[0].spans)
            EXPECT_EQ(s.background, 0u) << '"' << blank << '"';
    }
}

TEST(RxText, SelectedTextSpansLinesWithTheirLineFeeds) {
    const std::vector<TextViewLine> lines = {{"FIRST", {}}, {"SECOND", {}}, {"", {}}};
    struct Case {
        TextPos from, to;
        std::string text;
    };
    const Case cases[] = {
        {{10, 1}, {10, 4}, "IRS"},
        {{10, 3}, {11, 3}, "ST\nSEC"},
        {{10, 0}, {13, 0}, "FIRST\nSECOND\n\n"}, // to the place after the final line feed
        {{0, 0}, {10, 2}, "FI"},                 // a place before the shown lines is pulled in
        {{11, 2}, {11, 99}, "COND"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view_text(lines, 10, c.from, c.to), c.text);
}

} // namespace
} // namespace telvik::ui
