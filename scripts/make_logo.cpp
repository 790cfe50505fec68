// Draws the program's logo, assets/logo.png: a round dark badge, a bright red ring and the name
// lettered in red, with a small Mark/Space keying trace under it. Run again only to change the
// picture; the build embeds the committed PNG.
//
//   g++ -std=c++23 -O2 -I/usr/include/stb scripts/make_logo.cpp -lstb -o /tmp/make_logo
//   /tmp/make_logo /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf assets/logo.png

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

constexpr int SIZE = 128;

struct Colour {
    float r, g, b;
};

constexpr Colour BADGE_CENTRE{30, 36, 50};
constexpr Colour BADGE_EDGE{12, 15, 22};
constexpr Colour RING{235, 38, 52};
constexpr Colour RING_LIGHT{255, 110, 110};
constexpr Colour LETTERS{255, 64, 76};
constexpr Colour TRACE{255, 150, 90};

// Premultiplied-free "over" blending onto a straight-alpha canvas.
struct Canvas {
    std::vector<float> rgba = std::vector<float>(SIZE * SIZE * 4, 0.0f);

    void blend(int x, int y, Colour c, float alpha) {
        if (x < 0 || y < 0 || x >= SIZE || y >= SIZE || alpha <= 0.0f)
            return;
        alpha = std::min(alpha, 1.0f);
        float *p = &rgba[static_cast<std::size_t>(y * SIZE + x) * 4];
        const float out_a = alpha + p[3] * (1.0f - alpha);
        const std::array<float, 3> src{c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = (src[i] * alpha + p[i] * p[3] * (1.0f - alpha)) / out_a;
        p[3] = out_a;
    }

    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> out(rgba.size());
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const float v = (i % 4 == 3) ? rgba[i] * 255.0f : rgba[i];
            out[i] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
        }
        return out;
    }
};

// Coverage of a pixel by a disc edge at distance `d` (positive inside), one pixel of softness.
float coverage(float d) {
    return std::clamp(d + 0.5f, 0.0f, 1.0f);
}

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void draw_badge(Canvas &canvas) {
    constexpr float cx = SIZE / 2.0f, cy = SIZE / 2.0f;
    constexpr float outer = 62.0f, ring_inner = 54.0f, highlight = 58.5f;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The badge: a soft radial gradient, lighter towards the upper left.
            const float t = std::clamp((r + 0.35f * (dx + dy)) / outer, 0.0f, 1.0f);
            canvas.blend(x, y, mix(BADGE_CENTRE, BADGE_EDGE, t), coverage(ring_inner - r));
            // The ring, with a thin lighter line inside it for some depth.
            const float ring = std::min(coverage(outer - r), coverage(r - ring_inner));
            canvas.blend(x, y, RING, ring);
            const float line = std::clamp(1.0f - std::abs(r - highlight) / 0.9f, 0.0f, 1.0f);
            canvas.blend(x, y, RING_LIGHT, line * 0.55f * (dy < 0 ? 1.0f : 0.35f));
        }
    }
}

// A short Mark/Space keying trace: high and low levels joined by steep edges.
void draw_trace(Canvas &canvas) {
    constexpr std::array<int, 9> levels{1, 0, 1, 1, 0, 0, 1, 0, 1};
    constexpr float x0 = 30.0f, step = 7.5f, high = 84.0f, low = 92.0f, half_width = 1.1f;
    auto level_y = [&](float x) {
        const float pos = (x - x0) / step;
        const int i = std::clamp(static_cast<int>(pos), 0, static_cast<int>(levels.size()) - 1);
        return levels[static_cast<std::size_t>(i)] ? high : low;
    };
    const float x1 = x0 + step * levels.size();
    for (int y = 70; y < 100; ++y) {
        for (int x = 20; x < 108; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            if (px < x0 - 1 || px > x1 + 1)
                continue;
            float d = std::abs(py - level_y(std::clamp(px, x0, x1 - 0.01f)));
            // Vertical edges where the level changes.
            for (std::size_t i = 1; i < levels.size(); ++i) {
                if (levels[i] == levels[i - 1])
                    continue;
                const float ex = x0 + step * static_cast<float>(i);
                if (py >= high && py <= low)
                    d = std::min(d, std::abs(px - ex));
            }
            canvas.blend(x, y, TRACE, coverage(half_width - d));
        }
    }
}

bool draw_name(Canvas &canvas, const std::vector<unsigned char> &ttf) {
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
        return false;
    constexpr std::string_view name = "Telvik";
    const float scale = stbtt_ScaleForPixelHeight(&font, 33.0f);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);

    // Measure first so the word can be centred.
    float width = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, name[i], &advance, &bearing);
        width += advance * scale;
        if (i + 1 < name.size())
            width += stbtt_GetCodepointKernAdvance(&font, name[i], name[i + 1]) * scale;
    }
    const float baseline = 70.0f;
    float pen = (SIZE - width) / 2.0f;
    for (std::size_t i = 0; i < name.size(); ++i) {
        int x0, y0, x1, y1;
        const float shift = pen - std::floor(pen);
        stbtt_GetCodepointBitmapBoxSubpixel(&font, name[i], scale, scale, shift, 0, &x0, &y0, &x1,
                                            &y1);
        const int w = x1 - x0, h = y1 - y0;
        std::vector<unsigned char> glyph(static_cast<std::size_t>(std::max(w * h, 1)));
        stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), w, h, w, scale, scale, shift, 0,
                                          name[i]);
        const int ox = static_cast<int>(std::floor(pen)) + x0;
        const int oy = static_cast<int>(baseline) + y0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float a = glyph[static_cast<std::size_t>(y * w + x)] / 255.0f;
                // A dark halo first so the red letters stand off the badge.
                canvas.blend(ox + x + 1, oy + y + 1, BADGE_EDGE, a * 0.8f);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                canvas.blend(ox + x, oy + y, LETTERS,
                             glyph[static_cast<std::size_t>(y * w + x)] / 255.0f);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, name[i], &advance, &bearing);
        pen += advance * scale;
        if (i + 1 < name.size())
            pen += stbtt_GetCodepointKernAdvance(&font, name[i], name[i + 1]) * scale;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_logo FONT.ttf OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> ttf{std::istreambuf_iterator<char>(in), {}};
    Canvas canvas;
    draw_badge(canvas);
    if (!draw_name(canvas, ttf)) {
        std::fprintf(stderr, "make_logo: cannot read font %s\n", argv[1]);
        return 1;
    }
    draw_trace(canvas);
    const auto bytes = canvas.bytes();
    if (!stbi_write_png(argv[2], SIZE, SIZE, 4, bytes.data(), SIZE * 4)) {
        std::fprintf(stderr, "make_logo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
