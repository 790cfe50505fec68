/*
 * Checks the UI fonts against a real ImGui atlas, without a window or renderer. Each test starts
 * from a fresh context, calls load_fonts on its atlas, then asks font() for a face and size and
 * inspects the ImFont it returns. Texts go through glyphs() first, so the lookups use the code
 * points that would really be drawn. The later tests look at the atlas itself: the ink and
 * placement of the emoji, and the texture size.
 */
#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace telvik::ui {
namespace {

// GoogleTest builds a new fixture for each test, so no fonts carry over and every test must call
// load_fonts before font().
class FontsTest : public testing::Test {
protected:
    FontsTest() : context_(ImGui::CreateContext()) {}
    // The context owns its atlas, so ImFont and glyph pointers are dead after this call.
    ~FontsTest() override { ImGui::DestroyContext(context_); }
    ImGuiContext *context_;
};

// The code points ImGui would look up for a text after the glyph translation.
std::u16string drawn(std::string_view text) {
    // Kept in a local because p walks its buffer, whose terminating zero ends the loop.
    const std::string mapped = glyphs(text);
    std::u16string out;
    const char *p = mapped.c_str();
    while (*p != 0) {
        unsigned int c = 0;
        // Returns the bytes consumed, so p moves a whole character at a time; the null end means
        // the text is zero-terminated.
        p += ImTextCharFromUtf8(&c, p, nullptr);
        // An emoji above U+FFFF would not fit in one char16_t, but glyphs() has already swapped
        // it: 🎧 arrives here as U+E000.
        out += static_cast<char16_t>(c);
    }
    return out;
}

// The window's texts with letters or symbols beyond ASCII.
constexpr std::string_view BODY_TEXTS[] = {
    "⚙ Impostazioni",
    "📒 Registro (12)",
    "❓ Guida",
    "🎧 Scheda audio",
    "▶ Demo",
    "📁 File",
    "☀",
    "🌙",
    "⏺ REC 3s",
    "📂 Apri registrazione WAV…",
    "⏺ Registra l'audio ricevuto…",
    "⏹ Ferma registrazione",
    "💾 Salva il testo ricevuto…",
    "📤 Esporta registro ADIF…",
    "📒 Registro QSO",
    "❓ Guida rapida",
    "⏺ SEGNALE",
    "○ in ascolto",
    "🔍 Trova segnale automaticamente",
    "Velocità",
    "⏮ Da capo",
    "Veloce ×8",
    "🔎",
    "▶ Invia",
    "In trasmissione · 12 in coda",
    "Scrivi qui il testo da trasmettere, poi Invio…",
    "💾 Salva QSO",
    "📤 Esporta ADIF…",
    "🗑",
    "Macro (F1–F8)",
    "Diddle (LTRS) quando non c'è testo da inviare",
    "Con «Solo FSK su COM» la radio è pilotata da un pin della porta e dalla scheda audio non "
    "esce nulla.",
    "2. Nella cascata, clicca sul tono più basso del segnale RTTY (Mark): le righe M e S devono "
    "stare sulle due tracce. Il clic destro mette lì lo Space.",
    "«Demo» genera un segnale di prova; «Prova in locale» decodifica ciò che trasmetti senza "
    "radio.",
    "7. Da tastiera: Tab e Maiusc+Tab passano da un campo all'altro in basso; Spazio preme il "
    "pulsante segnato e le frecce cambiano il rapporto RST.",
    "Per l'FSK scegli la porta COM in Impostazioni → Trasmissione",
    "la linea RTS non può fare sia PTT che FSK",
    "⚠ ✔ ✖",
    "ÀÈÉÌÒÙàèéìòù€ŒœŁł",
};

void expect_drawable(ImFont *font, std::string_view text) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next text.
    ASSERT_NE(font, nullptr);
    // The lookup without fallback returns null for a missing glyph, where FindGlyph would hand
    // back the substitute and hide the gap.
    for (char16_t c : drawn(text))
        EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
            << "U+" << std::hex << static_cast<int>(c) << " in \"" << text << "\" at "
            << font->FontSize;
}

TEST_F(FontsTest, EveryCharacterOfTheTextsHasAGlyph) {
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    ASSERT_TRUE(load_fonts(atlas));
    EXPECT_EQ(atlas.Fonts[0], font(Face::Sans, BODY_SIZE)); // the default font
    for (float size : {BODY_SIZE, SMALL_SIZE})
        for (std::string_view text : BODY_TEXTS)
            expect_drawable(font(Face::Sans, size), text);
    // Each size is an ImFont with its own glyph table, so one size passing proves nothing about
    // another.
    for (float size : {12.0f, 13.0f, 14.0f, 15.0f}) {
        expect_drawable(font(Face::Mono, size), "CQ CQ DE Q9TEST 14:03:07 UTC ?!$#&'()+,-./:;=\"");
        // The last three bytes are U+FFFD, the replacement character.
        expect_drawable(font(Face::Mono, size), "àèéìòù ÀÈÌÒÙ «»€ \xEF\xBF\xBD");
    }
    expect_drawable(font(Face::Sans, 18), "Telvik");
    expect_drawable(font(Face::Sans, 16), "⏺ TX ⏹ RX");
    for (float size : {10.0f, 11.0f})
        expect_drawable(font(Face::Sans, size), "XY SQ M/S M S 500 2500 Hz");
}

TEST_F(FontsTest, FontsAreFoundByFaceAndNearestSize) {
    ASSERT_TRUE(load_fonts(*ImGui::GetIO().Fonts));
    EXPECT_EQ(font(Face::Mono, 15)->FontSize, 15.0f);
    // No 16-pixel Mono is expected, so the request lands on 15.
    EXPECT_EQ(font(Face::Mono, 16)->FontSize, 15.0f);
    EXPECT_EQ(font(Face::Sans, 18)->FontSize, 18.0f);
    EXPECT_EQ(font(Face::Sans, 10)->FontSize, 10.0f);
    EXPECT_NE(font(Face::Sans, 14), font(Face::Mono, 14));
}

TEST_F(FontsTest, EmojiArePaintedAndSitOnTheLine) {
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    ASSERT_TRUE(load_fonts(atlas));
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    // One coverage byte per pixel, row after row; the buffer belongs to the atlas and is not freed
    // here.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    ImFont *body = font(Face::Sans, BODY_SIZE);
    const ImFontGlyph *letter = body->FindGlyphNoFallback('M');
    ASSERT_NE(letter, nullptr);
    for (const auto &[emoji, code] : EMOJI) {
        const ImFontGlyph *g = body->FindGlyphNoFallback(code);
        ASSERT_NE(g, nullptr) << std::hex << static_cast<int>(emoji);
        // Some ink in its rectangle of the atlas.
        const int x0 = static_cast<int>(g->U0 * width + 0.5f),
                  x1 = static_cast<int>(g->U1 * width + 0.5f);
        const int y0 = static_cast<int>(g->V0 * height + 0.5f),
                  y1 = static_cast<int>(g->V1 * height + 0.5f);
        int ink = 0; // in whole pixels' worth of coverage
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ink += pixels[y * width + x];
        // Coverage runs from 0 to 255 and the division truncates, so passing takes at least 9 ×
        // 255 = 2295.
        EXPECT_GT(ink / 255, 8) << std::hex << static_cast<int>(emoji);
        // At least as tall as most of a capital letter, and within the line it is drawn on.
        EXPECT_GT(g->Y1 - g->Y0, 0.6f * (letter->Y1 - letter->Y0));
        // Glyph Y coordinates grow downwards from the top of the line, so this allows one pixel
        // above it.
        EXPECT_GE(g->Y0, -1.0f);
        EXPECT_LE(g->Y1, body->FontSize + 3.0f);
        // The bottom of the M marks the baseline.
        EXPECT_NEAR(g->Y1, letter->Y1, 4.0f);
        EXPECT_GT(g->AdvanceX, 0.0f);
    }
}

TEST_F(FontsTest, TheAtlasFitsA512By512Texture) {
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    ASSERT_TRUE(load_fonts(atlas));
    // ImGui sets these dimensions when it builds the atlas, so they mean something only after
    // loading.
    std::printf("atlas %d x %d\n", atlas.TexWidth, atlas.TexHeight);
    EXPECT_LE(atlas.TexWidth, 512);
    EXPECT_LE(atlas.TexHeight, 512);
}

} // namespace
} // namespace telvik::ui
