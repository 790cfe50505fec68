// The size the window opens at on screens of every size.

#include "main/window.h"

#include <gtest/gtest.h>

namespace telvik {
namespace {

TEST(WindowSize, OpensAtItsSizeWhereTheScreenHasRoomElseAsLargeAsItAllows) {
    // The frame's totals come off the work area, so 1362 x 890 just holds the wanted size.
    const WindowSize wanted{1360, 860}, minimum{1000, 640}, frame{2, 30};
    struct Case {
        const char *screen;
        WindowSize work_area, opens;
    };
    // Each side is limited on its own: 1280 - 2 = 1278, 690 - 30 = 660. The minimum wins over 798
    // x 570, and a zero work area leaves the wanted size.
    const Case cases[] = {
        {"large", {1920, 1050}, {1360, 860}},
        {"just enough", {1362, 890}, {1360, 860}},
        {"1280 x 720 with a panel", {1280, 690}, {1278, 660}},
        {"narrow only", {1200, 1050}, {1198, 860}},
        {"smaller than the minimum", {800, 600}, {1000, 640}},
        {"unknown", {0, 0}, {1360, 860}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fit_to_work_area(wanted, minimum, c.work_area, frame), c.opens) << c.screen;
}

} // namespace
} // namespace telvik
