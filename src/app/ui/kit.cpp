/*
 * Wraps Dear ImGui for the panels: text translated by `glyphs`, widgets that record where they
 * were drawn, framed groups, grids, window placement and the input fed to the toolkit. The
 * variants taking `Probes` draw a widget and then call `probe`, which reads the toolkit's last
 * item. Tab moves along a ring kept in `ui.focus`: stops add their names in drawing order,
 * `focus_keys` turns that list into `last_stops` before the next ones are drawn and picks a
 * target, and the stop with the wanted name takes the keyboard when it is drawn.
 */
#include "app/ui/kit.h"

#include "app/platform.h"

#include "app/ui/fonts.h"
#include "app/ui/theme.h"
#include "app/ui/window_client.h"

// The one user of the toolkit's internal API: a toolkit upgrade is checked here.
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telvik::ui {

// SameLine comes first so that the room is measured after the previous item; NewLine then undoes
// it when `width` does not fit.
void same_line_if_fits(float width) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width)
        ImGui::NewLine();
}

// The texture is created on first use, which already hands over the pixels, and later updated only
// when `fresh`.
void line_picture(ImDrawList *draw, TextureHost &textures, std::optional<Texture> &texture,
                  std::string_view name, const LinePicture &picture, bool fresh) {
    if (!texture)
        texture = textures.create(name, picture.image, false);
    else if (fresh)
        textures.update(*texture, picture.image);
    // Creation can leave the texture empty; nothing is drawn then, and the next call tries again.
    if (!texture)
        return;
    const ImVec2 corner(static_cast<float>(picture.left), static_cast<float>(picture.top));
    draw->AddImage(texture_id(*texture), corner,
                   ImVec2(corner.x + static_cast<float>(picture.image.width),
                          corner.y + static_cast<float>(picture.image.height)));
}

namespace {

// The margin is used twice: as the padding inside the frame and to pull in the right edge that the
// content is laid out against.
constexpr float GROUP_MARGIN = 8.0f, GROUP_ROUNDING = 8.0f;

} // namespace

// Read from the style at each call, so the result follows the theme and any text colour pushed at
// that moment.
ImU32 ink() {
    return ImGui::GetColorU32(ImGuiCol_Text);
}

ImU32 weak() {
    return ImGui::GetColorU32(ImGuiCol_TextDisabled);
}

// Moves the cursor without adding an item, so the style's item spacing is not added on top.
void space(float px) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px);
}

// Printed unformatted, so a percent sign in the text stays as it is.
void text(std::string_view s) {
    const std::string g = glyphs(s);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
}

void strong(std::string_view s) {
    strong(s, ink());
}

// Imitates bold by drawing the text twice, the second time one pixel to the right. That copy goes
// into the draw list only, so the item's measured width does not include the extra pixel.
void strong(std::string_view s, ImU32 col) {
    const std::string g = glyphs(s);
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
    ImGui::PopStyleColor();
    // Where the toolkit really put the first copy, after any alignment to the line; it must be
    // read before another item is drawn.
    const ImVec2 p = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + 1, p.y), col, g.c_str(), g.c_str() + g.size());
}

void small_text(std::string_view s, ImU32 col, bool wrap) {
    const std::string g = glyphs(s);
    ImGui::PushFont(font(Face::Sans, SMALL_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    // Zero wraps at the right edge of the window's content region, not at a fixed position.
    if (wrap)
        ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(g.c_str(), g.c_str() + g.size());
    if (wrap)
        ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The label is also the button's id, so two buttons in one window need different labels or a
// different `##` suffix.
bool button(std::string_view label, ImVec2 size) {
    return ImGui::Button(glyphs(label).c_str(), size);
}

void tooltip(std::string_view s) {
    // Refers to the last item, so a tooltip has to be asked for directly after its widget. The
    // "%s" keeps percent signs in the text from being read as a format.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", glyphs(s).c_str());
}

// When the toolkit needs a frame by itself, in seconds from now: at once while it animates (a
// menu or popup open, a mouse button held), at the caret's next blink while a text box has the
// keyboard, once a resting pointer's hint is due; nothing while it is at rest.
std::optional<double> toolkit_wants_frame() {
    // The hint of the waterfall waits this long for a resting pointer; the toolkit needs a frame
    // after it to show one. The caret is shown for the first 0.8 s of every 1.2 s.
    constexpr float HOVER_HINT_WAIT_S = 0.5f;
    constexpr float CARET_SHOWN_S = 0.8f, CARET_PERIOD_S = 1.2f;
    const ImGuiContext &g = *GImGui;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return 0.0;
    if (std::any_of(std::begin(g.IO.MouseDown), std::end(g.IO.MouseDown),
                    [](bool down) { return down; }))
        return 0.0;
    std::optional<double> wanted;
    // Keeps the earliest request: after 0.52 and then 0.31, 0.31 remains.
    const auto want = [&wanted](double s) { wanted = std::min(wanted.value_or(s), s); };
    // A pointer that has rested for 0.2 s asks for a frame in 0.5 - 0.2 + 0.02 = 0.32 s; the small
    // extra puts that frame just past the wait. Once the wait is over the hint is up and needs no
    // more frames.
    if (g.HoveredId != 0 && g.HoveredIdTimer <= HOVER_HINT_WAIT_S)
        want(HOVER_HINT_WAIT_S - g.HoveredIdTimer + 0.02);
    // The active item may be something other than a text box; only a text box has an input state
    // and a blinking caret.
    if (g.IO.ConfigInputTextCursorBlink && g.ActiveId != 0) {
        if (const ImGuiInputTextState *text = ImGui::GetInputTextState(g.ActiveId)) {
            const float anim = text->CursorAnim; // below zero: shown, steadily, after typing
            // Folded into one blink period, except below zero, where the caret stays shown until
            // the count has climbed to 0.8.
            const float phase = anim <= 0 ? anim : std::fmod(anim, CARET_PERIOD_S);
            // The time to the next change: at 1.5 the phase is 0.3, shown, so the caret goes out
            // in 0.5 s; at 2.2 it is 1.0, hidden, and returns in 0.2 s. The added 0.01 lands the
            // frame after the change.
            want((phase <= CARET_SHOWN_S ? CARET_SHOWN_S - phase : CARET_PERIOD_S - phase) + 0.01);
        }
    }
    return wanted;
}

// The timer that `toolkit_wants_frame` goes by, so a hint shown from this value gets its frame.
float hover_time() {
    return GImGui->HoveredIdTimer;
}

// `top` is measured from the window's content origin, as SetCursorPosY takes it, while the line
// needs screen coordinates: hence the window position and the scroll. The line stops 4 pixels
// short at both ends, so a height of 30 draws 22.
void vertical_separator(float top, float height) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float y = ImGui::GetWindowPos().y + top - ImGui::GetScrollY();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x + 0.5f, y + 4),
                                        ImVec2(pos.x + 0.5f, y + height - 4),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::SetCursorPosY(top);
    // Gives the line a place in the layout one pixel wide, and SameLine lets the row go on after
    // it.
    ImGui::Dummy(ImVec2(1, height));
    ImGui::SameLine();
}

float line_text_offset() {
    return ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset;
}

// Stores the last item's rectangle under `name`. A second item with the same name overwrites the
// first, so names have to be distinct within a frame.
void probe(Probes &probes, std::string_view name, std::string_view caption) {
    if (!probes.on)
        return;
    Probe &p = probes.items[std::string(name)];
    p.caption = caption;
    p.min = ImGui::GetItemRectMin();
    p.max = ImGui::GetItemRectMax();
}

void probe_window(Probes &probes, std::string_view name) {
    if (!probes.on)
        return;
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // Takes the whole window, title bar included, since no single item covers it.
    probes.items[std::string(name)] = Probe{{}, pos, ImVec2(pos.x + size.x, pos.y + size.y)};
}

bool input_text(Probes &probes, const char *id, std::string_view name, std::string &value,
                const FieldOptions &options) {
    // A width of zero or less leaves the toolkit's own default in force.
    if (options.width > 0)
        ImGui::SetNextItemWidth(options.width);
    const bool changed = options.hint != nullptr
                             ? ImGui::InputTextWithHint(id, options.hint, &value, options.flags)
                             : ImGui::InputText(id, &value, options.flags);
    probe(probes, name);
    return changed;
}

// A step of zero makes the toolkit leave out the plus and minus buttons.
bool input_int(Probes &probes, const char *id, std::string_view name, int &value, int step,
               int fast_step, float width, ImGuiInputTextFlags flags) {
    if (width > 0)
        ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputInt(id, &value, step, fast_step, flags);
    probe(probes, name);
    return changed;
}

bool input_u32(Probes &probes, const char *id, std::string_view name, std::uint32_t &value,
               float width) {
    // A variable because the toolkit takes the step by address, and of the same type as the value
    // because it is read as one. The null after it means there is no faster step.
    const std::uint32_t step = 1;
    if (width > 0)
        ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputScalar(id, ImGuiDataType_U32, &value, &step, nullptr, "%u");
    probe(probes, name);
    return changed;
}

bool slider(Probes &probes, const char *id, std::string_view name, float &value, float lo,
            float hi) {
    // The empty format keeps the number off the slider.
    const bool changed = ImGui::SliderFloat(id, &value, lo, hi, "", ImGuiSliderFlags_AlwaysClamp);
    probe(probes, name);
    return changed;
}

bool slider(Probes &probes, const char *id, std::string_view name, double &value, double lo,
            double hi, const char *format) {
    const bool changed = ImGui::SliderScalar(id, ImGuiDataType_Double, &value, &lo, &hi, format);
    probe(probes, name);
    return changed;
}

// `lo` and `hi` may be null, which leaves the value unlimited; `tuning_group` uses that when a
// shift allows no range.
bool drag(Probes &probes, const char *id, std::string_view name, double &value, float speed,
          const char *format, const double *lo, const double *hi, ImGuiSliderFlags flags) {
    const bool changed =
        ImGui::DragScalar(id, ImGuiDataType_Double, &value, speed, lo, hi, format, flags);
    probe(probes, name);
    return changed;
}

bool button(Probes &probes, std::string_view name, std::string_view label, ImVec2 size) {
    const bool pressed = button(label, size);
    probe(probes, name);
    return pressed;
}

bool selectable(Probes &probes, std::string_view name, std::string_view label, bool selected,
                ImVec2 size, std::string_view caption, ImGuiSelectableFlags flags) {
    const bool clicked = ImGui::Selectable(glyphs(label).c_str(), selected, flags, size);
    probe(probes, name, caption);
    return clicked;
}

bool menu_item(Probes &probes, std::string_view name, std::string_view label, const char *shortcut,
               bool enabled) {
    const bool chosen = ImGui::MenuItem(glyphs(label).c_str(), shortcut, false, enabled);
    probe(probes, name, label);
    return chosen;
}

bool checkbox(Probes &probes, std::string_view label, bool &value) {
    const bool changed = ImGui::Checkbox(glyphs(label).c_str(), &value);
    // The probe is named by the label as written, with its real emoji and not the code point that
    // was drawn.
    probe(probes, label);
    return changed;
}

void text(Probes &probes, std::string_view name, std::string_view s, std::string_view caption) {
    text(s);
    probe(probes, name, caption);
}

void small_text(Probes &probes, std::string_view name, std::string_view s, ImU32 col, bool wrap) {
    small_text(s, col, wrap);
    probe(probes, name, s);
}

// On true the caller draws the tab's content and owes the toolkit an EndTabItem.
bool tab_item(Probes &probes, std::string_view name, std::string_view label) {
    const bool open = ImGui::BeginTabItem(glyphs(label).c_str());
    probe(probes, name);
    return open;
}

// Opens a group whose frame is painted by `end_framed_group`. The same `group` must be passed to
// both, since it carries the start, the saved edges and the split draw list.
void begin_framed_group(FramedGroup &group, std::string_view title) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    group.start = ImGui::GetCursorScreenPos();
    group.outer_width = ImGui::GetContentRegionAvail().x;
    group.saved_work = window->WorkRect.Max.x;
    group.saved_region = window->ContentRegionRect.Max.x;
    // Both edges have to move: some widgets size themselves by one and some by the other. With a
    // start at 10 and a width of 300, the content runs from 18 to 302, 8 pixels inside the frame
    // on each side.
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x =
        group.start.x + group.outer_width - GROUP_MARGIN;

    // The frame is drawn under the content once its height is known.
    group.splitter.Split(window->DrawList, 2);
    // The content goes into the upper channel; the lower one stays free for the frame.
    group.splitter.SetCurrentChannel(window->DrawList, 1);
    ImGui::SetCursorScreenPos(ImVec2(group.start.x + GROUP_MARGIN, group.start.y + GROUP_MARGIN));
    // Makes the whole content one item, whose rectangle later tells how tall the frame must be.
    ImGui::BeginGroup();
    strong(title);
}

void end_framed_group(FramedGroup &group) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    ImDrawList *draw = window->DrawList;
    // Has to come before the rectangle is read: only now is the last item the entire group.
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + GROUP_MARGIN;
    // Puts the right edges back, or everything after the group would stay too narrow.
    window->WorkRect.Max.x = group.saved_work;
    window->ContentRegionRect.Max.x = group.saved_region;

    group.splitter.SetCurrentChannel(draw, 0);
    const ImVec2 start = group.start, end(start.x + group.outer_width, bottom);
    // A faint tint of the panel towards the text colour, for either theme.
    const ImVec4 panel = panel_fill(), text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // One twentieth of the way to the text colour: a channel of 0.2 with white text becomes 0.24.
    const float t = 0.05f;
    const ImVec4 faint(panel.x + (text_colour.x - panel.x) * t,
                       panel.y + (text_colour.y - panel.y) * t,
                       panel.z + (text_colour.z - panel.z) * t, 1.0f);
    draw->AddRectFilled(start, end, ImGui::GetColorU32(faint), GROUP_ROUNDING);
    draw->AddRect(start, end, ImGui::GetColorU32(ImGuiCol_Border), GROUP_ROUNDING, 0, 1.0f);
    // Joins the channels in order, the frame first, so that the fill lies beneath content that was
    // drawn before it.
    group.splitter.Merge(draw);
    group.splitter.ClearFreeMemory();

    // The cursor goes to the frame's bottom edge, and an empty item of full width makes the window
    // count the frame and its margins in the layout.
    ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
    ImGui::Dummy(ImVec2(group.outer_width, 0));
}

// A collapsing header in the colours of an ordinary box, with its title doubled like `strong`.
bool folding_header(Probes &probes, std::string_view name, std::string_view title) {
    const std::string g = glyphs(title);
    ImGui::PushStyleColor(ImGuiCol_Header, ImGui::GetColorU32(ImGuiCol_FrameBg));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImGui::GetColorU32(ImGuiCol_FrameBgHovered));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImGui::GetColorU32(ImGuiCol_FrameBgActive));
    // The toolkit puts the title after the arrow, from the cursor (its bar reaches further
    // left); the second copy goes one pixel to the right of it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool open = ImGui::CollapsingHeader(g.c_str());
    ImGui::PopStyleColor(3);
    const ImGuiStyle &style = ImGui::GetStyle();
    // Repeats the toolkit's own layout of arrow and padding: with a 14-pixel font and a padding of
    // 4 the title starts 26 pixels from the cursor. If a toolkit upgrade changes that layout, the
    // two copies drift apart.
    const float text_x = at.x + ImGui::GetFontSize() + style.FramePadding.x * 3;
    const float text_y = at.y + style.FramePadding.y;
    // Stops before a `##` suffix, which the toolkit hides but a plain draw-list call would print.
    const char *end = ImGui::FindRenderedTextEnd(g.c_str());
    ImGui::GetWindowDrawList()->AddText(ImVec2(text_x + 1, text_y), ink(), g.c_str(), end);
    probe(probes, name);
    return open;
}

// The gap kept to the right and bottom edges of the viewport's work area.
constexpr float ROOM_MARGIN = 8.0f;
const ImVec2 WINDOW_MIN_SIZE(200.0f, 100.0f);

ImVec2 cascade_position(int place) {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // A title bar's height and a little more: each window's title bar and close button stay in
    // sight above and left of the next one.
    const float step = ImGui::GetFrameHeight() + 6.0f;
    // With a frame height of 20 the step is 26, so place 0 opens 60 pixels in from the corner and
    // place 2 opens 112 in.
    return ImVec2(vp->WorkPos.x + 60 + step * static_cast<float>(place),
                  vp->WorkPos.y + 60 + step * static_cast<float>(place));
}

// The largest size a window can take at its position without crossing the margin.
ImVec2 window_room(const std::string &title, int place) {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Null until the window has been drawn for the first time.
    const ImGuiWindow *w = ImGui::FindWindowByName(title.c_str());
    // Where the window is, or will be the first time.
    const ImVec2 pos = w != nullptr ? w->Pos : cascade_position(place);
    // In an area 1000 wide starting at 0, a window at x = 300 gets 692. At x = 950 only 42 would
    // remain, so it gets the minimum of 200 and relies on `keep_window_inside` to bring it back.
    return ImVec2(
        std::max(vp->WorkPos.x + vp->WorkSize.x - ROOM_MARGIN - pos.x, WINDOW_MIN_SIZE.x),
        std::max(vp->WorkPos.y + vp->WorkSize.y - ROOM_MARGIN - pos.y, WINDOW_MIN_SIZE.y));
}

// Works on the current window, so it belongs between its Begin and End.
void keep_window_inside() {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const ImVec2 pos = ImGui::GetWindowPos();
    // The furthest left edge that still leaves the minimum width and the margin in view: 1000 - 8
    // - 200 = 792.
    const float right = vp->WorkPos.x + vp->WorkSize.x - ROOM_MARGIN - WINDOW_MIN_SIZE.x;
    const float bottom = vp->WorkPos.y + vp->WorkSize.y - ROOM_MARGIN - WINDOW_MIN_SIZE.y;
    // The upper left limit is applied last and wins when the area is smaller than the minimum, so
    // the title bar stays reachable.
    const ImVec2 inside(std::max(std::min(pos.x, right), vp->WorkPos.x),
                        std::max(std::min(pos.y, bottom), vp->WorkPos.y));
    if (inside.x != pos.x || inside.y != pos.y)
        ImGui::SetWindowPos(inside);
}

void heading(std::string_view title) {
    ImGui::Separator();
    strong(title);
}

// On false no table is open and `end_grid` must not be called. The label column fits its widest
// text and the control column takes the rest, so the available width inside a cell is what remains
// of the row.
bool begin_grid(const char *id) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit))
        return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void grid_label(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Lowers the label to the baseline of the framed control beside it.
    ImGui::AlignTextToFramePadding();
    text(label);
    // Leaves the cursor in the second column, where the caller draws the control.
    ImGui::TableNextColumn();
}

void end_grid() {
    ImGui::EndTable();
}

// The two functions below copy whole arrays in both directions, so the sizes must agree.
static_assert(MOUSE_BUTTONS == IM_ARRAYSIZE(ImGuiIO::MouseDown));

MouseButtons mouse_buttons() {
    MouseButtons down{};
    const ImGuiIO &io = ImGui::GetIO();
    std::copy(std::begin(io.MouseDown), std::end(io.MouseDown), down.begin());
    return down;
}

void set_mouse(const MouseButtons &down, std::optional<ImVec2> at) {
    ImGuiIO &io = ImGui::GetIO();
    std::copy(down.begin(), down.end(), std::begin(io.MouseDown));
    // The toolkit reads -FLT_MAX as having no pointer at all.
    io.MousePos = at.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
}

void set_wheel(float steps) {
    // Replaces the value and does not add to it, so several wheel events of one frame must be
    // summed beforehand.
    ImGui::GetIO().MouseWheel = steps;
}

void map_key(ImGuiKey key, int code) {
    // Tells the toolkit which index of KeysDown stands for its key; these are the codes that
    // `hold_keys` sets.
    ImGui::GetIO().KeyMap[key] = code;
}

void hold_keys(const std::vector<KeyPress> &keys, int mods_held) {
    ImGuiIO &io = ImGui::GetIO();
    int mods = mods_held;
    for (const KeyPress &k : keys) {
        // A code outside the array is skipped, but its modifiers still count below.
        if (k.key >= 0 && k.key < IM_ARRAYSIZE(io.KeysDown))
            io.KeysDown[k.key] = true;
        mods |= k.mods;
    }
    // The modifiers held now are joined with those noted at each press, so a Ctrl+C that was
    // pressed and let go within one frame still arrives as Ctrl+C.
    io.KeyCtrl = (mods & MOD_CONTROL) != 0;
    io.KeyShift = (mods & MOD_SHIFT) != 0;
}

// The toolkit sees a press when a key goes from up to down, so keys must be let go before the same
// one can count again. The modifiers stay as they are until the next `hold_keys`.
void release_keys() {
    ImGuiIO &io = ImGui::GetIO();
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
}

// Runs once a frame, after `ui.keys.tab` is set and before any stop is drawn. A second run would
// replace `last_stops` with an empty list.
void focus_keys(UiState &ui) {
    FocusRing &ring = ui.focus;
    ring.last_stops = std::move(ring.stops);
    ring.stops.clear();
    const ImGuiContext &g = *GImGui;
    // True when the focus is on a stop the toolkit knows nothing about, such as one drawn through
    // `key_stop`; an active text box would have an ActiveId.
    const bool on_key_stop = !ring.focused.empty() &&
                             std::find(ring.last_stops.begin(), ring.last_stops.end(),
                                       ring.focused) != ring.last_stops.end() &&
                             g.ActiveId == 0;
    // The toolkit cannot take the focus from such a stop, so a click drops it here.
    if (on_key_stop && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1)))
        ring.focused.clear();
    if (ring.last_stops.empty())
        return;
    // Nowhere: nothing has the keyboard and no floating window was the last one clicked.
    const bool nowhere =
        g.ActiveId == 0 && (g.NavWindow == nullptr ||
                            (g.NavWindow->RootWindow->Flags & ImGuiWindowFlags_NoTitleBar) != 0);
    // Something outside the ring has the keyboard, so Tab is left to the toolkit.
    if (ring.focused.empty() && !nowhere)
        return;
    // Also when the toolkit counts a held Tab's repeats in frames where the window has none.
    if (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 &&
        (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) == 0)
        ImGui::NavMoveRequestCancel();
    if (ui.keys.tab == 0)
        return;
    const auto n = static_cast<std::ptrdiff_t>(ring.last_stops.size());
    std::string at = ring.focused;
    for (int k = 0; k < std::abs(ui.keys.tab); ++k) {
        const auto it = std::find(ring.last_stops.begin(), ring.last_stops.end(), at);
        const int step = ui.keys.tab > 0 ? 1 : -1;
        // Adding n keeps the remainder from going negative: with 4 stops, a step back from 0 gives
        // (0 - 1 + 4) % 4 = 3, and a step on from 3 gives 0. With no known start, Tab begins at
        // the first stop and Shift+Tab at the last.
        const std::ptrdiff_t i = it != ring.last_stops.end()
                                     ? (it - ring.last_stops.begin() + step + n) % n
                                     : (step > 0 ? 0 : n - 1);
        at = ring.last_stops[static_cast<std::size_t>(i)];
    }
    want_focus(ui, at);
    ring.focused.clear();
    ImGui::ClearActiveID(); // the box left behind lets go now; the next one takes over when drawn
}

// Only leaves a request; the stop of that name fulfils it when it is next drawn. Resetting the
// count gives each request its full number of tries.
void want_focus(UiState &ui, std::string_view name) {
    ui.focus.wanted = name;
    ui.focus.tries = 0;
}

// Call right before the text box, because the keyboard request applies to the next item. With
// `in_ring` false the box can still be reached by `want_focus`, but Tab passes it by.
void text_stop_begin(UiState &ui, std::string_view name, bool in_ring) {
    FocusRing &ring = ui.focus;
    if (in_ring)
        ring.stops.emplace_back(name);
    // The toolkit hands the keyboard over in the next frame, and drops the request when another
    // window comes to the front meanwhile (as the panels do in the frame they appear): asked
    // again every other frame until it arrives, a few times at most. Never in two frames in a
    // row, or the second request would take the keyboard back after it had moved on.
    if (ring.wanted == name && ring.tries % 2 == 0 && !ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
}

// Call right after the text box, since it asks whether the last item is active.
void text_stop_end(UiState &ui, std::string_view name) {
    constexpr int TRIES = 6;
    FocusRing &ring = ui.focus;
    // Follows the toolkit's own state. A box clears the focus only when it holds it, so drawing an
    // inactive one does not wipe out another's.
    if (ImGui::IsItemActive())
        ring.focused = name;
    else if (ring.focused == name)
        ring.focused.clear();
    if (ring.wanted != name || ImGui::IsWindowAppearing())
        return;
    // Requests go out at counts 0, 2 and 4; the sixth frame without success gives up, so that a
    // box that cannot take the keyboard does not keep asking. Frames in which the window appears
    // are not counted.
    if (ring.focused == name || ++ring.tries >= TRIES) {
        ring.wanted.clear();
        ring.tries = 0;
    }
}

// A stop for an item that takes no text. It gets the focus in the same frame, with no request to
// the toolkit, and must be called right after the item so that the outline surrounds it.
bool key_stop(UiState &ui, std::string_view name) {
    FocusRing &ring = ui.focus;
    ring.stops.emplace_back(name);
    if (ring.wanted == name) {
        ring.focused = name;
        ring.wanted.clear();
    }
    // True goes to the focused stop alone, so the caller can act on keys such as Enter or Space
    // for that item.
    if (ring.focused != name)
        return false;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        ImGui::GetColorU32(ImGuiCol_NavHighlight),
                                        ImGui::GetStyle().FrameRounding + 2, 0, 2.0f);
    return true;
}

// True when a widget is active and the focused name is not among the last frame's stops; an empty
// name counts as not found.
bool typing_outside_ring(const UiState &ui) {
    const auto &stops = ui.focus.last_stops;
    return GImGui->ActiveId != 0 &&
           std::find(stops.begin(), stops.end(), ui.focus.focused) == stops.end();
}

float window_width(const std::string &title, float first) {
    const ImGuiWindow *w = ImGui::FindWindowByName(title.c_str());
    // Before the window exists there is no size to read, so `first` serves as its opening width.
    return w != nullptr ? w->Size.x : first;
}

float table_fit_width() {
    const ImGuiTable *table = ImGui::GetCurrentTable();
    // Only meaningful between BeginTable and EndTable; elsewhere there is no current table and the
    // result is 0.
    return table != nullptr ? table->ColumnsAutoFitWidth : 0.0f;
}

bool is_typing(ImGuiID id) {
    // True while a slider or drag box has been turned into a text field, as Ctrl+click does.
    return ImGui::TempInputIsActive(id);
}

bool is_active(ImGuiID id) {
    return ImGui::GetActiveID() == id;
}

// While a box is being edited the toolkit works on its own buffers and not on the caller's string,
// so a new text has to be written into both of them, wide and UTF-8.
void replace_edited_text(ImGuiID id, const std::string &text) {
    ImGuiInputTextState *st = ImGui::GetInputTextState(id);
    if (st == nullptr || !is_active(id))
        return;
    const int n = static_cast<int>(text.size());
    // A UTF-8 text never has more characters than bytes, so n + 1 holds it with its terminator:
    // "è" is two bytes but one wide character.
    st->TextW.resize(n + 1);
    st->CurLenW = ImTextStrFromUtf8(st->TextW.Data, st->TextW.Size, text.data(), text.data() + n);
    st->TextW[st->CurLenW] = 0;
    st->CurLenA = n;
    st->TextA.resize(n + 1);
    std::memcpy(st->TextA.Data, text.c_str(), text.size() + 1);
    // Marks the UTF-8 copy as matching the wide one, which the lines above have just ensured.
    st->TextAIsValid = true;
    // Puts the caret at the end with nothing selected; the old positions could lie beyond a
    // shorter text.
    st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = st->CurLenW;
    st->CursorClamp();
}

// Sets the text that Escape brings back, leaving what is being edited untouched.
void set_revert_text(ImGuiID id, const std::string &text) {
    ImGuiInputTextState *st = ImGui::GetInputTextState(id);
    if (st == nullptr)
        return;
    st->InitialTextA.resize(static_cast<int>(text.size()) + 1);
    std::memcpy(st->InitialTextA.Data, text.c_str(), text.size() + 1);
}

// Makes the current text the one Escape would restore, so that reverting changes nothing. It has
// to run before the box handles the key.
void keep_typed_text_on_escape() {
    ImGuiContext &g = *GImGui;
    ImGuiInputTextState &st = g.InputTextState;
    // The state outlives its box's editing, so its id must also be the active one; the UTF-8 copy
    // is used only when it is up to date.
    if (st.ID == 0 || st.ID != g.ActiveId || !st.TextAIsValid)
        return;
    const int n = std::max(st.CurLenA, 0);
    st.InitialTextA.resize(n + 1);
    std::memcpy(st.InitialTextA.Data, st.TextA.Data, static_cast<std::size_t>(n));
    st.InitialTextA[n] = 0;
}

} // namespace telvik::ui
