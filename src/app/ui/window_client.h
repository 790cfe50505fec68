#pragma once

#include "app/frame_time.h"
#include "app/platform.h"
#include "app/rgba_image.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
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

// The program inside the window. `frame` runs once per frame between the toolkit's new frame and
// its rendering: it does the frame's work and describes the whole window with ImGui.
class WindowClient {
public:
    virtual ~WindowClient() = default;
    virtual void frame(FrameInput &input, FrameOutput &output) = 0;
};

// The toolkit's handle for a texture made by a TextureHost.
inline ImTextureID texture_id(const Texture &texture) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
}

} // namespace telvik::ui
