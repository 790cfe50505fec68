#pragma once

#include "app/ui/panes_ui_state.h"

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Widgets of the panes and windows that the toolkit lacks or that they share.
namespace telvik::ui {

// A label in the weight of a title (the toolkit has no bold face: a second copy one pixel to
// the right).
void strong_text(std::string_view s);
// A small label, optionally weak (the disabled-text colour) and wrapped at the window's width.
void small_text(std::string_view s, bool weak, bool wrap = false);

// Remembers where the last item (or the current window) was drawn, under `name`.
void note_place(PanesUiState &ui, std::string name);
void note_window_place(PanesUiState &ui, std::string name);

// The drop-down of RST reports, `width` px wide, its open state kept under `id`; shows `report`
// whatever it holds. True when a report was chosen.
bool rst_combo(std::string_view id, std::string &report, float width = 56.0f);

// A drop-down of `names` headed by `none_label` (none chosen); shows `current`, or none_label,
// also a name not in the list. True, with `current` replaced, when an entry other than the
// current one was chosen. The open list's entries are noted as places "<place>/<entry>".
bool name_combo(PanesUiState &ui, const char *id, std::string_view place,
                std::optional<std::string> &current, const std::vector<std::string> &names,
                std::string_view none_label);

} // namespace telvik::ui
