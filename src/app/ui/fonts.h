#pragma once

#include <imgui.h>

namespace telvik::ui {

enum class Face { Sans, Mono };

inline constexpr float BODY_SIZE = 14.0f;  // ordinary labels, buttons and boxes
inline constexpr float SMALL_SIZE = 12.0f; // small labels (status, notes)

// Adds the program's fonts to `atlas` and builds it: DejaVu Sans (BODY_SIZE first, so it is the
// default font) and DejaVu Sans Mono in the sizes the window uses, each with Symbola merged in
// for the symbols and the emoji (see glyphs.h). Call before the renderer uploads the atlas.
// False, with the atlas left to the toolkit's own font, when the atlas cannot be built.
bool load_fonts(ImFontAtlas &atlas);

// The loaded font of that face nearest to `size` (pixels); nullptr before load_fonts, which
// ImGui::PushFont takes as the default font. Draw at other sizes with the `size` argument of
// ImDrawList::AddText or by scaling.
ImFont *font(Face face, float size);

} // namespace telvik::ui
