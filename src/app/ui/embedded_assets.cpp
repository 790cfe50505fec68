/*
 * Pulls four files into the program image at assembly time and hands each one out as a read-only
 * byte span. Each use of the macro emits a start label, the file's bytes and an end label, and
 * declares both labels as C arrays so that C++ can take their addresses. The accessors below
 * subtract the two addresses to get the length, so nothing is opened, copied or allocated at run
 * time.
 */
#include "app/ui/embedded_assets.h"

// The assembler copies each file into read-only data between two labels. The paths come from the
// build (TELVIK_ASSET_* definitions); OBJECT_DEPENDS there rebuilds this file when one changes.
#define TELVIK_EMBED(name, path)                                                                   \
    asm(".pushsection .rodata\n"                                                                   \
        ".balign 16\n"                                                                             \
        ".global telvik_asset_" #name "\n"                                                         \
        ".hidden telvik_asset_" #name "\n"                                                         \
        "telvik_asset_" #name ":\n"                                                                \
        ".incbin \"" path "\"\n"                                                                   \
        ".global telvik_asset_" #name "_end\n"                                                     \
        ".hidden telvik_asset_" #name "_end\n"                                                     \
        "telvik_asset_" #name "_end:\n"                                                            \
        ".byte 0\n"                                                                                \
        ".popsection\n");                                                                          \
    extern "C" const std::uint8_t telvik_asset_##name[];                                           \
    extern "C" const std::uint8_t telvik_asset_##name##_end[];

// The first argument becomes part of the label names, so it has to match the names used in the
// accessors below. The zero byte the macro adds comes after the end label and is not counted in
// the length.
TELVIK_EMBED(sans, TELVIK_ASSET_SANS)
TELVIK_EMBED(mono, TELVIK_ASSET_MONO)
TELVIK_EMBED(symbols, TELVIK_ASSET_SYMBOLS)
TELVIK_EMBED(logo, TELVIK_ASSET_LOGO)

namespace telvik::ui {

namespace {
// Both pointers must come from the same asset, begin first. Labels at 0x1000 and 0x1400 give a
// span of 0x400, that is 1024 bytes.
std::span<const std::uint8_t> between(const std::uint8_t *begin, const std::uint8_t *end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}
} // namespace

// The span points into the program image, so it stays valid for the whole run and must not be
// freed.
std::span<const std::uint8_t> sans_ttf() {
    return between(telvik_asset_sans, telvik_asset_sans_end);
}
std::span<const std::uint8_t> mono_ttf() {
    return between(telvik_asset_mono, telvik_asset_mono_end);
}
std::span<const std::uint8_t> symbols_ttf() {
    return between(telvik_asset_symbols, telvik_asset_symbols_end);
}
std::span<const std::uint8_t> logo_png() {
    return between(telvik_asset_logo, telvik_asset_logo_end);
}

} // namespace telvik::ui
