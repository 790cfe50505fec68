// Where two frames differ: the rectangles the window repaints must cover every pixel that
// changed, and leave alone what did not.

#include "main/damage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace telvik {
namespace {

// Checks a tracker that compares a frame's draw data with the frame it was given before and
// returns the rectangles to repaint. Hand-built quads become ImGui draw data, the tracker is fed a
// first frame to compare against, then a second, and pixel-by-pixel helpers judge the rectangles
// that come back. The tracker keeps state between calls, so the order of the updates is part of
// each test. The merging that limits the number of rectangles is tested separately at the end.
constexpr int W = 1360, H = 860;

// Corners are in pixels, and `clip` holds two corners as well, not a width and height. By default
// the clip is the whole window, so it cuts nothing inside it.
struct Quad {
    float x0, y0, x1, y1;
    ImU32 colour = 0xffffffff;
    std::uintptr_t texture = 1;
    ImVec4 clip{0, 0, W, H};
};

// A frame of one draw list per group of quads, each quad a command of its own.
class Frame {
public:
    // The lists are created without shared data, so vertices, indices and commands are written
    // straight into their buffers instead of through ImGui's drawing calls.
    explicit Frame(const std::vector<std::vector<Quad>> &lists) {
        for (const auto &quads : lists) {
            auto list = std::make_unique<ImDrawList>(nullptr);
            for (const Quad &q : quads) {
                ImDrawCmd cmd;
                cmd.ClipRect = q.clip;
                cmd.TextureId = reinterpret_cast<ImTextureID>(q.texture);
                // Both offsets are taken before this quad's data is appended. The second quad of a
                // list gets vertex offset 4 and index offset 6, which lets every quad use the same
                // indices 0 to 3.
                cmd.VtxOffset = static_cast<unsigned>(list->VtxBuffer.Size);
                cmd.IdxOffset = static_cast<unsigned>(list->IdxBuffer.Size);
                cmd.ElemCount = 6;
                for (const ImVec2 p : {ImVec2(q.x0, q.y0), ImVec2(q.x1, q.y0), ImVec2(q.x1, q.y1),
                                       ImVec2(q.x0, q.y1)})
                    list->VtxBuffer.push_back(ImDrawVert{p, ImVec2(0, 0), q.colour});
                for (const ImDrawIdx i : {0, 1, 2, 0, 2, 3})
                    list->IdxBuffer.push_back(i);
                list->CmdBuffer.push_back(cmd);
            }
            pointers_.push_back(list.get());
            lists_.push_back(std::move(list));
        }
        data_.Valid = true;
        // Taken after the loop, because push_back may move the array while it grows. The draw data
        // only borrows these pointers; `lists_` owns the lists, so the Frame must outlive any use
        // of data().
        data_.CmdLists = pointers_.data();
        data_.CmdListsCount = static_cast<int>(pointers_.size());
        data_.DisplayPos = ImVec2(0, 0);
        data_.DisplaySize = ImVec2(W, H);
        data_.FramebufferScale = ImVec2(1, 1);
    }
    const ImDrawData &data() const { return data_; }

private:
    std::vector<std::unique_ptr<ImDrawList>> lists_;
    std::vector<ImDrawList *> pointers_;
    ImDrawData data_;
};

// Different rectangles may cover different pixels of the area. Right and bottom edges are
// exclusive, and an area without pixels counts as covered.
bool covered(const std::vector<PixelRect> &rects, float x0, float y0, float x1, float y1) {
    // Every pixel of the area lies in some rectangle (checked on a grid of its pixels).
    for (float y = y0; y < y1; y += 1)
        for (float x = x0; x < x1; x += 1) {
            bool in = false;
            for (const PixelRect &r : rects)
                in = in || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
            if (!in)
                return false;
        }
    return true;
}

// Overlaps are counted twice, so the sum is never less than the area really painted and an upper
// limit on it stays valid.
long long area(const std::vector<PixelRect> &rects) {
    long long a = 0;
    for (const PixelRect &r : rects)
        a += r.area();
    return a;
}

const std::vector<PixelRect> WHOLE{{0, 0, W, H}};

TEST(Damage, TheFirstFrameASizeChangeANewBackdropAndAForcedFrameRepaintEverything) {
    const Frame frame({{{10, 10, 100, 100}}});
    DamageTracker damage;
    EXPECT_EQ(damage.update(frame.data(), W, H, {}, 0, false), WHOLE);
    EXPECT_TRUE(damage.update(frame.data(), W, H, {}, 0, false).empty());
    EXPECT_EQ(damage.update(frame.data(), W, H, {}, 0, true), WHOLE);
    // The size comes from the arguments: the frame's own DisplaySize is still 1360 x 860 here.
    EXPECT_EQ(damage.update(frame.data(), 1000, 700, {}, 0, false),
              (std::vector<PixelRect>{{0, 0, 1000, 700}}));
    EXPECT_TRUE(damage.update(frame.data(), 1000, 700, {}, 0, false).empty());
    // Smaller by less than a tile: the same tiles, but the picture is another.
    EXPECT_EQ(damage.update(frame.data(), 998, 699, {}, 0, false),
              (std::vector<PixelRect>{{0, 0, 998, 699}}));
    // The clear colour shows in every tile that draws nothing (the theme switched).
    EXPECT_EQ(damage.update(frame.data(), 998, 699, {}, 0xff'f0f0f0, false),
              (std::vector<PixelRect>{{0, 0, 998, 699}}));
    EXPECT_TRUE(damage.update(frame.data(), 998, 699, {}, 0xff'f0f0f0, false).empty());
    // The backdrop changes here too, yet a size of zero gives no rectangles.
    EXPECT_TRUE(damage.update(frame.data(), 0, 0, {}, 0, false).empty()); // nothing to draw on
}

TEST(Damage, ChangesAreCoveredAndTheRestLeftAlone) {
    const Quad panel{0, 0, 300, 860, 0xff202020};
    const Quad text{20, 40, 200, 56};
    const Quad image{400, 100, 1300, 400, 0xffffffff, 7};
    struct Case {
        const char *what;
        std::vector<std::vector<Quad>> next;
        std::vector<ImVec4> must_cover; // x0 y0 x1 y1
    };
    Quad moved = text;
    moved.y0 += 300;
    moved.y1 += 300;
    Quad recoloured = text;
    recoloured.colour = 0xff0000ff;
    Quad clipped = image;
    // Cuts the image at x = 800, so the strip from 800 to 1300 vanishes and must be repainted,
    // while 400 to 800 looks the same.
    clipped.clip = ImVec4(0, 0, 800, H);
    const Case cases[] = {
        {"text moved", {{panel, moved}, {image}}, {{20, 40, 200, 56}, {20, 340, 200, 356}}},
        {"text recoloured", {{panel, recoloured}, {image}}, {{20, 40, 200, 56}}},
        {"text gone", {{panel}, {image}}, {{20, 40, 200, 56}}},
        {"image clipped", {{panel, text}, {clipped}}, {{800, 100, 1300, 400}}},
        {"image list gone", {{panel, text}}, {{400, 100, 1300, 400}}},
        {"lists apart from each other swapped", {{image}, {panel, text}}, {}},
    };
    for (const Case &c : cases) {
        const Frame before({{panel, text}, {image}}), after(c.next);
        // A new tracker per case, so no case sees the frames of another. The first update only
        // sets the state to compare with.
        DamageTracker damage;
        damage.update(before.data(), W, H, {}, 0, false);
        const auto rects = damage.update(after.data(), W, H, {}, 0, false);
        for (const ImVec4 &a : c.must_cover)
            EXPECT_TRUE(covered(rects, a.x, a.y, a.z, a.w)) << c.what;
        EXPECT_LE(rects.size(), 4u) << c.what;
        // What stayed the same far from the change is not painted again: the panel's bottom.
        EXPECT_FALSE(covered(rects, 0, 700, 300, 860)) << c.what;
        EXPECT_LT(area(rects), W * H / 2) << c.what;
    }

    // Overlapping lists swapped: where they overlap the other one is now on top.
    const Quad popup{100, 300, 500, 500, 0xff00ff00};
    // The panel ends at x = 300 and the popup starts at x = 100, so they share 100 to 300 across
    // and 300 to 500 down. Only there does the order of the lists change the picture.
    const Frame below({{panel, text}, {popup}}), above({{popup}, {panel, text}});
    DamageTracker damage;
    damage.update(below.data(), W, H, {}, 0, false);
    const auto rects = damage.update(above.data(), W, H, {}, 0, false);
    EXPECT_TRUE(covered(rects, 100, 300, 300, 500));
    EXPECT_FALSE(covered(rects, 0, 700, 300, 860));
}

TEST(Damage, ANewTextureContentRepaintsWhereItIsDrawn) {
    const Quad image{400, 100, 1300, 400, 0xffffffff, 7};
    const Frame frame({{{0, 0, 300, 860}}, {image}});
    std::map<std::uintptr_t, std::uint64_t> versions{{7, 1}};
    // Looks the version up at each call, so the later change to the map reaches the tracker.
    // Texture 1, used by the panel, is not in the map and reads as 0 every time.
    const DamageTracker::TextureVersion version = [&](ImTextureID id) {
        return versions[reinterpret_cast<std::uintptr_t>(id)];
    };
    DamageTracker damage;
    damage.update(frame.data(), W, H, version, 0, false);
    EXPECT_TRUE(damage.update(frame.data(), W, H, version, 0, false).empty());
    // The draw data stays identical; the version number is the only sign of a change.
    versions[7] = 2;
    const auto rects = damage.update(frame.data(), W, H, version, 0, false);
    EXPECT_TRUE(covered(rects, 400, 100, 1300, 400));
    EXPECT_FALSE(covered(rects, 0, 500, 300, 860));
}

// Twelve separate rectangles of 40 x 30. A limit of 12 or 20 leaves all twelve, and a smaller one
// must be met exactly, not undercut.
TEST(Damage, MergingKeepsEveryRectangleInside) {
    std::vector<PixelRect> rects;
    for (int i = 0; i < 12; ++i)
        rects.push_back({i * 100, (i * 37) % 700, i * 100 + 40, (i * 37) % 700 + 30});
    for (const std::size_t max : {1u, 2u, 4u, 12u, 20u}) {
        const auto merged = merge_rects(rects, max);
        EXPECT_EQ(merged.size(), std::min<std::size_t>(max, rects.size()));
        for (const PixelRect &r : rects)
            EXPECT_TRUE(covered(merged, float(r.x0), float(r.y0), float(r.x1), float(r.y1))) << max;
    }
    // The last rectangle starts at x = 1100, y = 407, so the box around all of them ends at 1140
    // and 437.
    EXPECT_EQ(merge_rects(rects, 1), (std::vector<PixelRect>{{0, 0, 1140, 11 * 37 + 30}}));
}

} // namespace
} // namespace telvik
