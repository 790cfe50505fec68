/*
 * Finds what to repaint by comparing tile hashes of this frame's triangles with those kept from
 * the frame before. The update folds each visible triangle into the tiles it may touch, gathers
 * differing tiles into runs along the rows, stacks equal runs into rectangles and lets merge_rects
 * reduce their number before scaling them to pixels. The hashes live on between calls, so frames
 * must be given in the order they are painted, and a change reported once is not reported again by
 * the next call.
 */
#include "main/damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace telvik {

namespace {

// Not symmetric: the running hash is shifted and the new value is not, so the order in which
// values go in matters.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// std::hash promises equal results only within one run of the program, which is enough for hashes
// kept in memory.
std::uint64_t bytes_hash(const void *data, std::size_t size) {
    return std::hash<std::string_view>{}({static_cast<const char *>(data), size});
}

// The three vertices of a triangle: positions, texture places and colours, word by word (a
// general byte hash costs more than all the rest of the tracking).
std::uint64_t vertex_hash(const ImDrawVert (&v)[3]) {
    // Five 32-bit words a vertex: two floats of position, two of texture place, one packed colour.
    // An ImGui built with another vertex layout stops here instead of hashing the wrong bytes.
    static_assert(sizeof v == 15 * sizeof(std::uint32_t));
    std::uint32_t words[15];
    std::memcpy(words, v, sizeof words);
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::uint32_t w : words)
        h = (h ^ w) * 0x100000001b3ULL;
    // Multiplying carries differences only towards the higher bits; the shift brings some of them
    // back down.
    return h ^ (h >> 29);
}

PixelRect unite(const PixelRect &a, const PixelRect &b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

} // namespace

std::vector<PixelRect> merge_rects(std::vector<PixelRect> rects, std::size_t max_rects) {
    // With a limit of 0 the loop would reach a single rectangle, find no pair and still use index
    // 1.
    max_rects = std::max<std::size_t>(max_rects, 1);
    while (rects.size() > max_rects) {
        std::size_t best_i = 0, best_j = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                // The area the union covers beyond the two. Unit squares at x 0 and x 2 have a
                // union of 3, so 1 is added; overlapping rectangles can give a negative figure and
                // so go first.
                const long long added =
                    unite(rects[i], rects[j]).area() - rects[i].area() - rects[j].area();
                if (added < best) {
                    best = added;
                    best_i = i;
                    best_j = j;
                }
            }
        rects[best_i] = unite(rects[best_i], rects[best_j]);
        // best_j is always above best_i, so erasing it does not move the union just stored.
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
    }
    return rects;
}

std::vector<PixelRect> DamageTracker::update(const ImDrawData &data, int fb_width, int fb_height,
                                             const TextureVersion &version, std::uint64_t backdrop,
                                             bool all, std::size_t max_rects) {
    // Without a framebuffer the stored hashes stay as they are, and the next real frame is
    // compared with the last one that had a size.
    if (fb_width <= 0 || fb_height <= 0)
        return {};
    // Rounded up, so a partial tile at the edge counts: 100 pixels make 4 columns, the last 4
    // pixels wide.
    const int columns = (fb_width + TILE - 1) / TILE, rows = (fb_height + TILE - 1) / TILE;
    // A few pixels more or less change no tile count, yet move everything anchored to the
    // right or bottom edge.
    if (fb_width != width_ || fb_height != height_ || backdrop != backdrop_) {
        width_ = fb_width;
        height_ = fb_height;
        backdrop_ = backdrop;
        previous_.clear();
        all = true;
    }
    // A tile nothing touches keeps 0, so one whose triangles have all gone differs from its old
    // hash and is repainted.
    tiles_.assign(static_cast<std::size_t>(columns) * rows, 0);

    const ImVec2 origin = data.DisplayPos, scale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList &list = *data.CmdLists[n];
        for (const ImDrawCmd &cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // The reset marker draws nothing, but any other callback may paint anywhere. The
                // loop still goes on, because the next frame needs these hashes.
                all = all || cmd.UserCallback != ImDrawCallback_ResetRenderState;
                continue;
            }
            const float cx0 = std::max((cmd.ClipRect.x - origin.x) * scale.x, 0.0f);
            const float cy0 = std::max((cmd.ClipRect.y - origin.y) * scale.y, 0.0f);
            const float cx1 = std::min((cmd.ClipRect.z - origin.x) * scale.x, float(fb_width));
            const float cy1 = std::min((cmd.ClipRect.w - origin.y) * scale.y, float(fb_height));
            if (cx1 <= cx0 || cy1 <= cy0)
                continue;
            // The clip is part of the key because moving it alone changes what shows, even with
            // identical vertices.
            std::uint64_t key = bytes_hash(&cmd.ClipRect, sizeof cmd.ClipRect);
            key = mix(key, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            if (version)
                key = mix(key, version(cmd.TextureId));
            // Written as e + 2 because ElemCount is unsigned: ElemCount - 2 would wrap round on an
            // empty command.
            for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
                ImDrawVert v[3];
                float x0 = cx1, y0 = cy1, x1 = cx0, y1 = cy0;
                for (int k = 0; k < 3; ++k) {
                    // Indices count from the command's VtxOffset, not from the start of the vertex
                    // buffer.
                    v[k] = list.VtxBuffer[static_cast<int>(
                        cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e) + k])];
                    const float px = (v[k].pos.x - origin.x) * scale.x;
                    const float py = (v[k].pos.y - origin.y) * scale.y;
                    x0 = std::min(x0, px);
                    y0 = std::min(y0, py);
                    x1 = std::max(x1, px);
                    y1 = std::max(y1, py);
                }
                // What the triangle can touch: its bounds, a pixel wider, inside its clip.
                x0 = std::max(x0 - 1, cx0);
                y0 = std::max(y0 - 1, cy0);
                x1 = std::min(x1 + 1, cx1);
                y1 = std::min(y1 + 1, cy1);
                if (x1 <= x0 || y1 <= y0)
                    continue;
                const std::uint64_t tri = mix(key, vertex_hash(v));
                // The clip has kept the bounds at 0 or above, so the casts round down. The far
                // edge can equal the framebuffer's width: at 64 pixels, 64 / 32 gives column 2
                // where the last is 1, hence the cap.
                const int tx0 = static_cast<int>(x0) / TILE, ty0 = static_cast<int>(y0) / TILE;
                const int tx1 = std::min(static_cast<int>(x1) / TILE, columns - 1);
                const int ty1 = std::min(static_cast<int>(y1) / TILE, rows - 1);
                for (int ty = ty0; ty <= ty1; ++ty)
                    for (int tx = tx0; tx <= tx1; ++tx) {
                        std::uint64_t &tile = tiles_[static_cast<std::size_t>(ty) * columns + tx];
                        // Multiplying before the XOR makes drawing order count: two overlapping
                        // triangles that swap places change the tile.
                        tile = tile * 0x100000001b3ULL ^ tri;
                    }
            }
        }
    }

    std::vector<PixelRect> rects;
    if (all || previous_.size() != tiles_.size()) {
        rects.push_back({0, 0, fb_width, fb_height});
    } else {
        // Runs of changed tiles along each row, grown downwards while the row below repeats them.
        std::vector<PixelRect> open, runs;
        // From here to the merge, rectangles are in tiles. If tiles 2 and 3 change in rows 0 and 1
        // only, {2, 0, 4, 1} grows to {2, 0, 4, 2} and ends as pixels {64, 0, 128, 64}.
        for (int ty = 0; ty < rows; ++ty) {
            runs.clear();
            for (int tx = 0; tx < columns;) {
                const auto changed = [&](int x) {
                    const std::size_t i = static_cast<std::size_t>(ty) * columns + x;
                    return tiles_[i] != previous_[i];
                };
                if (!changed(tx)) {
                    ++tx;
                    continue;
                }
                const int start = tx;
                while (tx < columns && changed(tx))
                    ++tx;
                runs.push_back({start, ty, tx, ty + 1});
            }
            std::vector<PixelRect> still_open;
            for (PixelRect &r : open) {
                // Only a run with the same two ends extends a rectangle; one that merely overlaps
                // starts its own.
                const auto same = std::find_if(runs.begin(), runs.end(), [&](const PixelRect &u) {
                    return u.x0 == r.x0 && u.x1 == r.x1;
                });
                if (same != runs.end()) {
                    r.y1 = ty + 1;
                    still_open.push_back(r);
                    // Taken out so that the runs left over are just those that open new
                    // rectangles.
                    runs.erase(same);
                } else {
                    rects.push_back(r);
                }
            }
            still_open.insert(still_open.end(), runs.begin(), runs.end());
            open = std::move(still_open);
        }
        // Rectangles that reach the last row had no row below to close them.
        rects.insert(rects.end(), open.begin(), open.end());
        rects = merge_rects(std::move(rects), max_rects);
        for (PixelRect &r : rects)
            r = {r.x0 * TILE, r.y0 * TILE, std::min(r.x1 * TILE, fb_width),
                 std::min(r.y1 * TILE, fb_height)};
    }
    // This frame becomes the one to compare with; the old buffer is refilled by the next call.
    previous_.swap(tiles_);
    return rects;
}

} // namespace telvik
