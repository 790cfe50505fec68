#include "app/ui/fonts.h"

#include "app/ui/embedded_assets.h"
#include "app/ui/glyphs.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace telvik::ui {

namespace {

// Latin-1 and Latin Extended-A (Italian and its neighbours), typographic punctuation, arrows,
// the euro sign and the replacement character that stands for undecodable input.
constexpr ImWchar TEXT_RANGES[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x2013, 0x2014, 0x2018, 0x201E, 0x2022, 0x2022,
    0x2026, 0x2026, 0x20AC, 0x20AC, 0x2190, 0x2193, 0xFFFD, 0xFFFD, 0,
};
// The small sizes draw numbers, scale labels and short captions only.
constexpr ImWchar SHORT_RANGES[] = {
    0x0020, 0x007E, 0x00B0, 0x00B0, 0x00B7, 0x00B7, 0x00D7,
    0x00D7, 0x2026, 0x2026, 0xFFFD, 0xFFFD, 0,
};
// Symbols of the texts, all taken from Symbola so that they share one style.
constexpr ImWchar SYMBOL_RANGES[] = {
    0x23EE, 0x23EE, // ⏮
    0x23F9, 0x23FA, // ⏹ ⏺
    0x25B6, 0x25B6, // ▶
    0x25CB, 0x25CB, // ○
    0x25CF, 0x25CF, // ●
    0x2600, 0x2600, // ☀
    0x2699, 0x2699, // ⚙
    0x26A0, 0x26A0, // ⚠
    0x2714, 0x2714, // ✔
    0x2716, 0x2716, // ✖
    0x2753, 0x2753, // ❓
    0,
};

// Symbola's symbols at the text's own pixel size come out about as tall as a capital letter,
// which makes the detailed ones (gear, ledger) hard to read; a quarter larger they fill the line
// and stay centred on the letters.
constexpr float SYMBOL_SCALE = 1.25f;

// A face in one pixel size, as the atlas holds it, with the characters it is built for.
struct FontSize {
    Face face;
    float size;
    const ImWchar *ranges;
};

constexpr FontSize FONT_SIZES[] = {
    {Face::Sans, BODY_SIZE, TEXT_RANGES}, // first: the default font
    {Face::Sans, SMALL_SIZE, TEXT_RANGES}, {Face::Sans, 10.0f, SHORT_RANGES},
    {Face::Sans, 11.0f, SHORT_RANGES},     {Face::Sans, 16.0f, SHORT_RANGES},
    {Face::Sans, 18.0f, SHORT_RANGES},     {Face::Mono, 12.0f, TEXT_RANGES},
    {Face::Mono, 13.0f, TEXT_RANGES},      {Face::Mono, 14.0f, TEXT_RANGES},
    {Face::Mono, 15.0f, TEXT_RANGES},
};

// A font of the atlas and the size it was loaded for.
struct LoadedFont {
    Face face;
    float size;
    ImFont *font;
};
std::vector<LoadedFont> g_loaded;

struct EmojiRect {
    int rect;
    int glyph;
    float scale;
};

// ImGui places a glyph relative to the top of the line, at the rounded ascent of the font's first
// source; the emoji rectangles must be placed the same way.
float imgui_ascent(const stbtt_fontinfo &info, float size) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    return std::floor(static_cast<float>(ascent) * scale + (ascent > 0 ? 1.0f : -1.0f));
}

ImFont *add_font(ImFontAtlas &atlas, std::span<const std::uint8_t> ttf, float size,
                 const ImWchar *ranges, bool merge) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false; // the data lives in the program image
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true; // no horizontal oversampling: keep the letters on whole pixels
    // ImGui only reads the font data; its API just lacks the const.
    return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t *>(ttf.data()),
                                      static_cast<int>(ttf.size()), size, &cfg, ranges);
}

// Symbola draws the emoji as line art whose strokes come out a fraction of a pixel wide at text
// sizes; smearing each pixel one step right and down gives them the weight of the letters.
void embolden(const std::vector<unsigned char> &src, int w, int h, unsigned char *dst, int stride) {
    auto at = [&](int x, int y) -> int {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : src[static_cast<std::size_t>(y * w + x)];
    };
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            const int near = std::max({at(x - 1, y), at(x, y - 1), at(x - 1, y - 1)});
            dst[y * stride + x] = static_cast<unsigned char>(std::max(at(x, y), near * 3 / 4));
        }
}

} // namespace

bool load_fonts(ImFontAtlas &atlas) {
    g_loaded.clear();
    stbtt_fontinfo symbols, sans, mono;
    const auto sym = symbols_ttf();
    if (!stbtt_InitFont(&symbols, sym.data(), stbtt_GetFontOffsetForIndex(sym.data(), 0)) ||
        !stbtt_InitFont(&sans, sans_ttf().data(), 0) ||
        !stbtt_InitFont(&mono, mono_ttf().data(), 0))
        return false;

    atlas.Clear();
    std::vector<LoadedFont> loaded;
    std::vector<EmojiRect> emoji;
    for (const FontSize &wanted : FONT_SIZES) {
        const auto ttf = wanted.face == Face::Sans ? sans_ttf() : mono_ttf();
        ImFont *font = add_font(atlas, ttf, wanted.size, wanted.ranges, false);
        if (font == nullptr ||
            add_font(atlas, sym, wanted.size * SYMBOL_SCALE, SYMBOL_RANGES, true) == nullptr) {
            atlas.Clear();
            return false;
        }
        const float ascent = imgui_ascent(wanted.face == Face::Sans ? sans : mono, wanted.size);
        const float scale = stbtt_ScaleForPixelHeight(&symbols, wanted.size * SYMBOL_SCALE);
        for (const auto &[cp, pua] : EMOJI) {
            const int glyph = stbtt_FindGlyphIndex(&symbols, static_cast<int>(cp));
            if (glyph == 0)
                continue;
            int x0, y0, x1, y1, advance, bearing;
            stbtt_GetGlyphBitmapBox(&symbols, glyph, scale, scale, &x0, &y0, &x1, &y1);
            stbtt_GetGlyphHMetrics(&symbols, glyph, &advance, &bearing);
            // One pixel wider and taller for the emboldening below.
            const int rect = atlas.AddCustomRectFontGlyph(
                font, static_cast<ImWchar>(pua), x1 - x0 + 1, y1 - y0 + 1,
                std::round(static_cast<float>(advance) * scale),
                ImVec2(static_cast<float>(x0), ascent + static_cast<float>(y0)));
            emoji.push_back({rect, glyph, scale});
        }
        loaded.push_back({wanted.face, wanted.size, font});
    }
    if (!atlas.Build()) {
        atlas.Clear();
        return false;
    }

    // The custom rectangles are empty after the build: rasterise the emoji into them, in the
    // 8-bit atlas first so that the RGBA copy the renderer uploads carries them too.
    unsigned char *alpha = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    std::vector<unsigned char> outline;
    for (const EmojiRect &e : emoji) {
        const ImFontAtlasCustomRect *r = atlas.GetCustomRectByIndex(e.rect);
        if (r->Width < 2 || r->Height < 2)
            continue;
        const int w = r->Width - 1, h = r->Height - 1;
        outline.assign(static_cast<std::size_t>(w * h), 0);
        stbtt_MakeGlyphBitmap(&symbols, outline.data(), w, h, w, e.scale, e.scale, e.glyph);
        embolden(outline, w, h, alpha + r->Y * width + r->X, width);
    }
    unsigned char *rgba = nullptr;
    atlas.GetTexDataAsRGBA32(&rgba, &width, &height);
    g_loaded = std::move(loaded);
    return true;
}

ImFont *font(Face face, float size) {
    ImFont *best = nullptr;
    float distance = 0;
    for (const LoadedFont &l : g_loaded) {
        const float d = std::abs(l.size - size);
        if (l.face == face && (best == nullptr || d < distance)) {
            best = l.font;
            distance = d;
        }
    }
    return best;
}

} // namespace telvik::ui
