#pragma once

#include "app/frame_time.h"
#include "app/platform.h"
#include "app/rgba_image.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace telvik::ui {

// Key codes as the window reports them (the GLFW numbering, which is also how the toolkit's
// io.KeysDown is indexed).
inline constexpr int KEY_ESCAPE = 256;
inline constexpr int KEY_ENTER = 257;
inline constexpr int KEY_KP_ENTER = 335;
inline constexpr int KEY_F1 = 290; // F2 .. F12 follow: KEY_F1 + 1 .. KEY_F1 + 11
inline constexpr int KEY_F12 = 301;
inline constexpr int MOD_SHIFT = 0x1;
inline constexpr int MOD_CONTROL = 0x2;
inline constexpr int MOD_ALT = 0x4;

constexpr int key_f(int n) {
    return KEY_F1 + n - 1;
} // key_f(1) is F1

// One press of a key, or one auto-repeat of a held key.
struct KeyPress {
    int key = 0;
    int mods = 0; // MOD_* bits held at the time
    bool repeat = false;

    bool operator==(const KeyPress &) const = default;
};

// What the window hands to its client at the start of a frame.
struct FrameInput {
    FrameTime time;
    // Every press and repeat since the previous frame, in order: a key pressed and released
    // between two frames is still here.
    std::vector<KeyPress> keys;
    // The picture asked for with FrameOutput::screenshot in an earlier frame: RGBA, rows top to
    // bottom, the framebuffer's physical size, fully opaque.
    std::optional<RgbaImage> screenshot;
    // For a frame that has to wait on something outside the window (a native file dialog):
    // call it every few milliseconds while waiting. It handles the window's events, runs the
    // core steps that fall due and hands keys to WindowClient::keys_while_waiting. False once
    // the window is to close: stop waiting. Empty where nothing can keep the window going.
    std::function<bool()> keep_alive;

    bool pressed(int key) const {
        return std::any_of(keys.begin(), keys.end(),
                           [key](const KeyPress &k) { return k.key == key; });
    }
};

// What the client asks of the window in a frame.
struct FrameOutput {
    bool screenshot = false; // read this frame's picture; it arrives in a later frame's input
    bool close = false;      // close the window after this frame
};

// The program inside the window. `step` is its core: the window calls it at a steady rate of
// its own, whether frames are drawn or not. `frame` runs between the toolkit's new frame and its
// rendering and describes the whole window with ImGui; the window runs it when an input event
// arrived, when `step` reported a change, while the toolkit animates (an open menu, a held
// button) and for a few frames after each of these, and puts a frame on screen only where its
// picture differs from the one shown.
// What a step changed of what the window shows: nothing; only the content of pictures and
// meters, which the toolkit draws in the frame that follows; or anything else (text, a status),
// which the toolkit may lay out a frame late (scrolling to new text).
enum class StepChange { Nothing, Pictures, Layout };

class WindowClient {
public:
    virtual ~WindowClient() = default;
    // A client without a core of its own gets frames after every step.
    virtual StepChange step(const FrameTime & /*time*/) { return StepChange::Layout; }
    virtual void frame(FrameInput &input, FrameOutput &output) = 0;
    // The keys pressed while a frame waited (see FrameInput::keep_alive); they do not come again
    // in a later frame.
    virtual void keys_while_waiting(const std::vector<KeyPress> & /*keys*/) {}
};

// The toolkit's handle for a texture made by a TextureHost.
inline ImTextureID texture_id(const Texture &texture) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
}

} // namespace telvik::ui
