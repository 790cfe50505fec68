#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace telvik {

// A rectangle of framebuffer pixels, rows counted from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 exclusive
    bool operator==(const PixelRect &) const = default;
    long long area() const { return static_cast<long long>(x1 - x0) * (y1 - y0); }
};

// Where two frames of the toolkit differ. The framebuffer is cut into tiles; each tile gets a
// fingerprint of every triangle that may touch it, in drawing order, with its clip rectangle and
// the content version of its texture. Tiles whose fingerprint changed are merged into at most
// `max_rects` rectangles, never leaving a changed tile out.
class DamageTracker {
public:
    static constexpr int TILE = 32;
    // The content version of a texture, for pictures that change under an unchanged id.
    using TextureVersion = std::function<std::uint64_t(ImTextureID)>;

    // The rectangles to repaint between the previous frame given and this one: all of the
    // framebuffer for the first frame, after a size change, when `backdrop` changed or when
    // `all` is set. `backdrop` stands for what is painted outside the draw data, under every
    // tile (the clear colour).
    std::vector<PixelRect> update(const ImDrawData &data, int fb_width, int fb_height,
                                  const TextureVersion &version, std::uint64_t backdrop, bool all,
                                  std::size_t max_rects = 4);

private:
    int width_ = 0, height_ = 0;
    std::uint64_t backdrop_ = 0;
    std::vector<std::uint64_t> tiles_, previous_;
};

// Merges rectangles until at most `max_rects` are left, each time the pair whose union adds the
// least area.
std::vector<PixelRect> merge_rects(std::vector<PixelRect> rects, std::size_t max_rects);

} // namespace telvik
