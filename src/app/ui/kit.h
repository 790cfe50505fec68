#pragma once

#include "app/ui/glyphs.h"
#include "app/ui/logic/colour.h"
#include "app/ui/logic/line_picture.h"
#include "app/ui/logic/point.h"
#include "app/ui/ui_state.h"
#include "app/ui/window_client.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The widget kit every panel draws with. Program texts go through the glyph translation
// (glyphs.h) on their way to the toolkit, so the texts stay as the program writes them. This
// kit's source is the only file that uses the toolkit's internal API, and the only writer of
// the toolkit's input fields (see "The toolkit's input" below).
namespace telvik {
class TextureHost;
struct Texture;
} // namespace telvik

namespace telvik::ui {

inline ImU32 rgb(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}
inline ImU32 colour(const Rgba &c) {
    return packed(c);
}
inline ImVec2 at(const Point &p) {
    return {p.x, p.y};
}
// Lines painted on the processor, drawn as one textured rectangle at their place; uploaded first
// when `fresh` (into a texture made on first use, kept in `texture`).
void line_picture(ImDrawList *draw, TextureHost &textures, std::optional<Texture> &texture,
                  std::string_view name, const LinePicture &picture, bool fresh);

// Puts the next item, `width` wide, on the same line, or at the start of the next one where it
// would run past the edge.
void same_line_if_fits(float width);

// Warnings in the panes (a duplicate, a failed hand-off to the logger): orange.
inline constexpr ImU32 WARNING_COLOUR = packed(WARNING_RGBA);
ImU32 ink();  // the style's text colour
ImU32 weak(); // the style's disabled-text colour

// Vertical room between two items, on top of the style's item spacing.
void space(float px);
void text(std::string_view s);
// A label in the weight of a title (the toolkit has no bold face at these sizes: a second
// copy one pixel to the right), in the text colour or in `col`.
void strong(std::string_view s);
void strong(std::string_view s, ImU32 col);
// A small label in `col`, wrapped at the row's end when `wrap`.
void small_text(std::string_view s, ImU32 col, bool wrap = false);
bool button(std::string_view label, ImVec2 size = ImVec2(0, 0));
// The hover text of the last item.
void tooltip(std::string_view s);
// How long the hovered item has been under the pointer, in seconds.
float hover_time();
// When the toolkit needs a frame by itself, in seconds from now: at once while it animates (a
// menu or popup open, a mouse button held), at the caret's next blink while a text box has the
// keyboard, once a resting pointer's hint is due; nothing while it is at rest.
std::optional<double> toolkit_wants_frame();
// A short vertical line in a row of `height` px whose top is at cursor y `top`.
void vertical_separator(float top, float height);
// How far the toolkit moves text down after a framed widget on the same line, to line it up
// with the widget's own text.
float line_text_offset();

// Notes the last drawn item (or the current window) under `name` while the probes are on.
void probe(Probes &probes, std::string_view name, std::string_view caption = {});
void probe_window(Probes &probes, std::string_view name);

// Widgets noted under a name while the probes are on (tests and the end-to-end script find them
// by it): the name is an argument of the widget, so the two cannot drift apart. `id` is the
// toolkit's ("##name"); the value is changed in place, and the result says whether it changed in
// this frame (a button: whether it was pressed).
struct FieldOptions {
    float width = 0;            // 0: the toolkit's own width
    const char *hint = nullptr; // shown grey while the field is empty
    ImGuiInputTextFlags flags = 0;
};
bool input_text(Probes &probes, const char *id, std::string_view name, std::string &value,
                const FieldOptions &options = {});
bool input_int(Probes &probes, const char *id, std::string_view name, int &value, int step,
               int fast_step, float width = 0, ImGuiInputTextFlags flags = 0);
// A whole number of 32 bits with - and + buttons of step 1.
bool input_u32(Probes &probes, const char *id, std::string_view name, std::uint32_t &value,
               float width = 0);
// A slider from `lo` to `hi` showing no number; a typed value (Ctrl+click) is held inside too.
bool slider(Probes &probes, const char *id, std::string_view name, float &value, float lo,
            float hi);
// A number shown in `format`, from `lo` to `hi`.
bool slider(Probes &probes, const char *id, std::string_view name, double &value, double lo,
            double hi, const char *format);
// A number shown in `format`, changed by `speed` a pixel dragged, between `lo` and `hi` when
// both are given (a typed value too with ImGuiSliderFlags_AlwaysClamp).
bool drag(Probes &probes, const char *id, std::string_view name, double &value, float speed,
          const char *format, const double *lo = nullptr, const double *hi = nullptr,
          ImGuiSliderFlags flags = 0);
bool button(Probes &probes, std::string_view name, std::string_view label,
            ImVec2 size = ImVec2(0, 0));
// A label that is chosen by a click, highlighted while `selected`; noted with `caption`.
bool selectable(Probes &probes, std::string_view name, std::string_view label, bool selected,
                ImVec2 size = ImVec2(0, 0), std::string_view caption = {},
                ImGuiSelectableFlags flags = 0);
// An entry of an open menu, with its keyboard shortcut shown beside it (or none).
bool menu_item(Probes &probes, std::string_view name, std::string_view label,
               const char *shortcut = nullptr, bool enabled = true);
// Noted under its label.
bool checkbox(Probes &probes, std::string_view label, bool &value);
// A label, noted with `caption`.
void text(Probes &probes, std::string_view name, std::string_view s, std::string_view caption = {});
void small_text(Probes &probes, std::string_view name, std::string_view s, ImU32 col,
                bool wrap = false);
// A tab of the current tab bar; true while it is the one shown (end it with ImGui::EndTabItem).
bool tab_item(Probes &probes, std::string_view name, std::string_view label);

// A framed, titled group: the title, then whatever is drawn until end_framed_group. The content
// sees the frame's inner width as its whole row, so full-width items and wrapping stop at the
// margin.
struct FramedGroup {
    ImVec2 start;
    float outer_width = 0, saved_work = 0, saved_region = 0;
    ImDrawListSplitter splitter;
};
void begin_framed_group(FramedGroup &group, std::string_view title);
void end_framed_group(FramedGroup &group);
template <class Content> void framed_group(std::string_view title, Content &&content) {
    FramedGroup group;
    begin_framed_group(group, title);
    content();
    end_framed_group(group);
}

// A folding header with a strong title on a quiet bar (not the selection's colour); true while
// open.
bool folding_header(Probes &probes, std::string_view name, std::string_view title);

// Where a floating window opens the first time: the settings, log and guide windows at places
// 0, 1 and 2, one below and right of the other, so that none hides another's title bar.
ImVec2 cascade_position(int place);
// The largest size the floating window `title` may have from where it is (or will first be, at
// `place`) to the main window's lower right corner, less a margin.
ImVec2 window_room(const std::string &title, int place);
// The floating window's width now, or `first` before it was first drawn.
float window_width(const std::string &title, float first);
// Inside a table, before it ends: the width its columns need for nothing to be clipped.
float table_fit_width();
// Moves the current floating window back where at least its smallest size fits inside the
// main window (after the main window shrank, or a drag past the edge).
void keep_window_inside();

// A titled part of a floating window: a line across, then the title.
void heading(std::string_view title);

// A two-column grid: labels left, controls right from a common column. Between begin_grid
// (when true) and end_grid, every row starts with grid_label.
bool begin_grid(const char *id);
void grid_label(std::string_view label);
void end_grid();

// A drop-down of `count` entries showing `preview`: entry i reads `entry_text(i)` and is
// highlighted when `is_current(i)`. The closed box is probed as `name`, the open list's
// entries as "<name>/<entry>". The entry chosen in this frame, if any.
template <class EntryText, class IsCurrent>
std::optional<std::size_t> combo(Probes &probes, const char *id, std::string_view name,
                                 std::string_view preview, std::size_t count,
                                 EntryText &&entry_text, IsCurrent &&is_current,
                                 ImGuiComboFlags flags = 0) {
    const bool open = ImGui::BeginCombo(id, glyphs(preview).c_str(), flags);
    probe(probes, name, preview);
    if (!open)
        return std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string e(entry_text(i));
        const bool current = is_current(i);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(glyphs(e).c_str(), current))
            chosen = i;
        if (current)
            ImGui::SetItemDefaultFocus();
        ImGui::PopID();
        if (probes.on)
            probe(probes, std::string(name) + "/" + e, e);
    }
    ImGui::EndCombo();
    return chosen;
}

// The toolkit's input. This version of the toolkit reads the pointer, the buttons and the keys
// from fields of its state, where a later one takes events: these are the only writers of them,
// so an upgrade changes this kit alone. Given between the window's reading of its events and
// the toolkit's new frame.
inline constexpr int MOUSE_BUTTONS = 5;
using MouseButtons = std::array<bool, MOUSE_BUTTONS>;
// The buttons as the toolkit holds them now (as the window's backend last read them).
MouseButtons mouse_buttons();
// Buttons `down`, the pointer at `at` (none: outside the window).
void set_mouse(const MouseButtons &down, std::optional<ImVec2> at);
// Steps of the mouse wheel in this frame (negative: down).
void set_wheel(float steps);
// For a window without the toolkit's backend (the tests' headless one): the window's key code
// of each key the toolkit's text boxes answer to (Tab, arrows, Enter, Ctrl+C, ...).
void map_key(ImGuiKey key, int code);
// The keys pressed in this frame held down, with the modifiers of each and `mods_held`
// (MOD_* bits) held too; release_keys lets them go after the frame.
void hold_keys(const std::vector<KeyPress> &keys, int mods_held);
void release_keys();

// The keyboard's way round the bottom panel (FocusRing). `focus_keys` runs in `keys`, before
// anything is drawn: Tab and Shift+Tab from a stop, from the search box or from nowhere move
// along the ring, and the toolkit's own tabbing is held back; from a floating window's boxes
// the toolkit tabs through that window as usual. A click elsewhere takes the mark off a key stop.
void focus_keys(UiState &ui);
// Gives stop `name` the keyboard when it is next drawn.
void want_focus(UiState &ui, std::string_view name);
// Before a box that takes typing (`in_ring` false: one outside the ring, like the search box,
// from which Tab goes into it): gives it the keyboard when the ring wants it there.
void text_stop_begin(UiState &ui, std::string_view name, bool in_ring = true);
// After that box: notes whether it has the keyboard.
void text_stop_end(UiState &ui, std::string_view name);
// After a button, check box or drop-down on the ring: true while it has the keyboard, and then
// drawn with a frame; the caller answers Space and Enter.
bool key_stop(UiState &ui, std::string_view name);
// Whether a box that is not on the ring (the search box, a floating window's) has the keyboard.
bool typing_outside_ring(const UiState &ui);
// Whether `id`, a number field, is being typed into (not dragged).
bool is_typing(ImGuiID id);

// The transmit box's pieces of the toolkit's text-box state, by the box's id.
bool is_active(ImGuiID id);
// While box `id` has the keyboard focus the toolkit edits its own copy of the text and writes
// it back every frame: a change made elsewhere must go into that copy, or the next frame would
// bring the old text back. The cursor goes to the end.
void replace_edited_text(ImGuiID id, const std::string &text);
// Escape in a focused box restores the text it held when it got the focus; make that `text`.
void set_revert_text(ImGuiID id, const std::string &text);
// Escape stops a transmission and leaves what was typed alone: the text box that has the focus
// reverts, on Escape, to the text it holds now. Once per frame, before drawing.
void keep_typed_text_on_escape();

} // namespace telvik::ui
