#include "main/window.h"

#include "app/frame_time.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/theme.h"
#include "main/damage.h"
#include "main/gl_texture_host.h"
#include "main/stacking.h"
#include "main/sub_buffer.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace telvik {

static_assert(ui::KEY_ESCAPE == GLFW_KEY_ESCAPE && ui::KEY_ENTER == GLFW_KEY_ENTER &&
              ui::KEY_KP_ENTER == GLFW_KEY_KP_ENTER && ui::KEY_F1 == GLFW_KEY_F1 &&
              ui::KEY_F12 == GLFW_KEY_F12 && ui::MOD_SHIFT == GLFW_MOD_SHIFT &&
              ui::MOD_CONTROL == GLFW_MOD_CONTROL && ui::MOD_ALT == GLFW_MOD_ALT);

namespace {

using Clock = std::chrono::steady_clock;

// Frames run after a change before the window rests again: the toolkit lays some things out a
// frame late (scrolling to new text, a window's first size), and an action taken in one frame
// shows in the next. What the core changed needs one frame less than an input event, and new
// content of a picture (a waterfall row, the scope) only the frame that draws it.
constexpr int SETTLE_FRAMES = 3, SETTLE_FRAMES_AFTER_CORE = 2, FRAMES_AFTER_PICTURES = 1;

// Whole frames put on screen after a change of size before frames repaint only what changed. A
// software renderer takes the new size of its buffers only at a swap: the first frame after the
// change may still land in a buffer of the old size (the picture shifted by the change in height
// and cut to the old size), the second is drawn at the new size.
constexpr int WHOLE_FRAMES_AFTER_RESIZE = 2;

// A mouse button going down or up, where the pointer was then.
struct MouseChange {
    int button = 0;
    bool down = false;
    ImVec2 at;
};

struct WindowState {
    std::vector<ui::KeyPress> keys;
    std::deque<MouseChange> mouse; // button changes not yet shown to the toolkit
    bool input = false;            // an event arrived since the last frame
    // Frames still to be painted whole and swapped: the picture on screen is lost (first frame,
    // exposure) or the size changed.
    int whole_frames = 1;
};

WindowState &state_of(GLFWwindow *window) {
    return *static_cast<WindowState *>(glfwGetWindowUserPointer(window));
}

void on_glfw_error(int code, const char *text) {
    std::fprintf(stderr, "errore finestra (%d): %s\n", code, text);
}

// Installed before the toolkit's backend, which chains to it: the toolkit only sees whether a
// key is down at the start of a frame, so a quick press and release would otherwise be lost.
void on_key(GLFWwindow *window, int key, int /*scancode*/, int action, int mods) {
    WindowState &state = state_of(window);
    state.input = true;
    if (action != GLFW_PRESS && action != GLFW_REPEAT)
        return;
    state.keys.push_back({key, mods, action == GLFW_REPEAT});
}

// The toolkit reads the buttons once a frame: a click whose press and release fall between two
// frames, or two quick clicks in different places on a busy machine, would lose a release or a
// place. The changes are queued and shown one a frame, each where it happened.
void on_mouse_button(GLFWwindow *window, int button, int action, int /*mods*/) {
    WindowState &state = state_of(window);
    state.input = true;
    if (button < 0 || button >= ui::MOUSE_BUTTONS)
        return;
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    state.mouse.push_back(
        {button, action == GLFW_PRESS, ImVec2(static_cast<float>(x), static_cast<float>(y))});
}

// Every other event only wakes the loop for a frame; the toolkit's backend reads the details.
void on_input(GLFWwindow *window) {
    state_of(window).input = true;
}

void on_damage(GLFWwindow *window, int whole_frames = 1) {
    WindowState &state = state_of(window);
    state.input = true;
    state.whole_frames = std::max(state.whole_frames, whole_frames);
}

void install_event_callbacks(GLFWwindow *window) {
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, [](GLFWwindow *w, unsigned) { on_input(w); });
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorPosCallback(window, [](GLFWwindow *w, double, double) { on_input(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow *w, int) { on_input(w); });
    glfwSetScrollCallback(window, [](GLFWwindow *w, double, double) { on_input(w); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow *w, int) { on_input(w); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow *w) { on_damage(w); });
    glfwSetFramebufferSizeCallback(
        window, [](GLFWwindow *w, int, int) { on_damage(w, WHOLE_FRAMES_AFTER_RESIZE); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow *w, int) { on_damage(w); });
    glfwSetWindowMaximizeCallback(
        window, [](GLFWwindow *w, int) { on_damage(w, WHOLE_FRAMES_AFTER_RESIZE); });
}

// RGBA rows bottom to top, as GL reads them.
std::vector<std::uint8_t> read_pixels(GLenum buffer, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 4 *
                                     static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The frame just rendered, read before the buffers are swapped: RGBA rows top to bottom.
RgbaImage read_back_buffer(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint8_t> bottom_up = read_pixels(GL_BACK, width, height);
    image.pixels.resize(bottom_up.size());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *src = bottom_up.data() + row * static_cast<std::size_t>(height - 1 - y);
        std::uint8_t *dst = image.pixels.data() + row * static_cast<std::size_t>(y);
        std::copy(src, src + row, dst);
        for (std::size_t x = 3; x < row; x += 4)
            dst[x] = 255; // the window is opaque whatever the buffer's alpha says
    }
    return image;
}

// The window's picture, kept between frames in a framebuffer of its own so that a frame
// repaints only the rectangles that changed; each frame then copies it whole to the window,
// whose back buffer holds nothing certain after a swap. Without framebuffer objects every frame
// is painted whole.
class KeptPicture {
public:
    KeptPicture() {
        const auto get = [](const char *name) { return glfwGetProcAddress(name); };
        gen_ = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        delete_ = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
        bind_ = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        gen_rb_ = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        delete_rb_ = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
        bind_rb_ = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        storage_ = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
        attach_ =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        status_ =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        blit_ = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
        usable_ = gen_ && delete_ && bind_ && gen_rb_ && delete_rb_ && bind_rb_ && storage_ &&
                  attach_ && status_ && blit_;
    }
    KeptPicture(const KeptPicture &) = delete;
    KeptPicture &operator=(const KeptPicture &) = delete;
    ~KeptPicture() { release(); }

    // Ready to be drawn into at this size: true when the picture is new (empty), nothing when
    // the picture cannot be kept.
    std::optional<bool> begin(int width, int height) {
        if (!usable_)
            return std::nullopt;
        const bool fresh = width != width_ || height != height_;
        if (fresh) {
            release();
            gen_(1, &framebuffer_);
            gen_rb_(1, &colour_);
            bind_rb_(GL_RENDERBUFFER, colour_);
            storage_(GL_RENDERBUFFER, GL_RGBA8, width, height);
            bind_rb_(GL_RENDERBUFFER, 0);
            bind_(GL_FRAMEBUFFER, framebuffer_);
            attach_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
            const bool complete = status_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            bind_(GL_FRAMEBUFFER, 0);
            if (!complete) {
                release();
                usable_ = false;
                return std::nullopt;
            }
            width_ = width;
            height_ = height;
        }
        bind_(GL_FRAMEBUFFER, framebuffer_);
        return fresh;
    }

    // Copies the picture to the window's back buffer and draws there again.
    void end() {
        bind_(GL_READ_FRAMEBUFFER, framebuffer_);
        bind_(GL_DRAW_FRAMEBUFFER, 0);
        blit_(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        bind_(GL_FRAMEBUFFER, 0);
    }

private:
    void release() {
        if (framebuffer_ != 0)
            delete_(1, &framebuffer_);
        if (colour_ != 0)
            delete_rb_(1, &colour_);
        framebuffer_ = colour_ = 0;
        width_ = height_ = 0;
    }

    PFNGLGENFRAMEBUFFERSPROC gen_ = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_ = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_ = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_rb_ = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_rb_ = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_rb_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC storage_ = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach_ = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status_ = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_ = nullptr;
    bool usable_ = false;
    GLuint framebuffer_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
};

// Paints the rectangles of the current toolkit frame: each is cleared to the panels' background
// (they leave it to the clear, see PanelLayout) and the frame drawn clipped to it, with only
// the triangles that reach into it, so that a small rectangle costs little.
void paint(ImDrawData &data, const std::vector<PixelRect> &rects, int fb_height) {
    const ImVec4 fill = ui::panel_fill();
    glClearColor(fill.x, fill.y, fill.z, 1.0f);
    struct Saved {
        ImVec4 clip;
        unsigned idx_offset, elem_count;
    };
    std::vector<Saved> saved;
    std::vector<ImVector<ImDrawIdx>> narrowed(static_cast<std::size_t>(data.CmdListsCount));
    const bool whole = rects.size() == 1 && rects[0].x0 == 0 && rects[0].y0 == 0;
    for (const PixelRect &r : rects) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x0, fb_height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        if (whole) {
            ImGui_ImplOpenGL3_RenderDrawData(&data);
            continue;
        }
        // The same rectangle in the toolkit's coordinates: clipping to it exactly (a pixel
        // outside it would be blended a second time); triangles are kept a pixel beyond it.
        const ImVec4 area{data.DisplayPos.x + r.x0 / data.FramebufferScale.x,
                          data.DisplayPos.y + r.y0 / data.FramebufferScale.y,
                          data.DisplayPos.x + r.x1 / data.FramebufferScale.x,
                          data.DisplayPos.y + r.y1 / data.FramebufferScale.y};
        const ImVec4 reach{area.x - 1, area.y - 1, area.z + 1, area.w + 1};
        saved.clear();
        for (int n = 0; n < data.CmdListsCount; ++n) {
            ImDrawList &list = *data.CmdLists[n];
            ImVector<ImDrawIdx> &kept = narrowed[static_cast<std::size_t>(n)];
            kept.resize(0);
            for (ImDrawCmd &cmd : list.CmdBuffer) {
                saved.push_back({cmd.ClipRect, cmd.IdxOffset, cmd.ElemCount});
                cmd.ClipRect = {std::max(cmd.ClipRect.x, area.x), std::max(cmd.ClipRect.y, area.y),
                                std::min(cmd.ClipRect.z, area.z), std::min(cmd.ClipRect.w, area.w)};
                const unsigned begin = cmd.IdxOffset, count = cmd.ElemCount;
                cmd.IdxOffset = static_cast<unsigned>(kept.Size);
                cmd.ElemCount = 0;
                if (cmd.UserCallback != nullptr || cmd.ClipRect.z <= cmd.ClipRect.x ||
                    cmd.ClipRect.w <= cmd.ClipRect.y)
                    continue;
                for (unsigned e = 0; e + 2 < count; e += 3) {
                    const ImDrawIdx *tri = &list.IdxBuffer.Data[begin + e];
                    float x0 = reach.z, y0 = reach.w, x1 = reach.x, y1 = reach.y;
                    for (int k = 0; k < 3; ++k) {
                        const ImVec2 p = list.VtxBuffer.Data[cmd.VtxOffset + tri[k]].pos;
                        x0 = std::min(x0, p.x);
                        y0 = std::min(y0, p.y);
                        x1 = std::max(x1, p.x);
                        y1 = std::max(y1, p.y);
                    }
                    if (x1 < reach.x || y1 < reach.y || x0 > reach.z || y0 > reach.w)
                        continue;
                    kept.push_back(tri[0]);
                    kept.push_back(tri[1]);
                    kept.push_back(tri[2]);
                    cmd.ElemCount += 3;
                }
            }
            list.IdxBuffer.swap(kept);
        }
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        std::size_t i = 0;
        for (int n = 0; n < data.CmdListsCount; ++n) {
            ImDrawList &list = *data.CmdLists[n];
            list.IdxBuffer.swap(narrowed[static_cast<std::size_t>(n)]);
            for (ImDrawCmd &cmd : list.CmdBuffer) {
                cmd.ClipRect = saved[i].clip;
                cmd.IdxOffset = saved[i].idx_offset;
                cmd.ElemCount = saved[i].elem_count;
                ++i;
            }
        }
    }
}

Clock::duration period_of(double per_second) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(per_second > 0 ? 1.0 / per_second : 0.0));
}

// The window's loop. The core steps at its own steady rate; frames are run only when something
// may have changed, in bursts that begin at most max_fps times a second, and put on screen only
// where their picture differs from the one shown. In between the loop sleeps on the window's
// events.
class FrameLoop {
public:
    FrameLoop(GLFWwindow *window, WindowState &state, GlTextureHost &textures,
              ui::WindowClient &client, const WindowOptions &options, WindowCounts &counts)
        : window_(window), state_(state), textures_(textures), client_(client), counts_(counts),
          step_period_(period_of(CORE_STEPS_PER_SECOND)), draw_period_(period_of(options.max_fps)),
          keeping_(options.own_framebuffer ? Keeping::Framebuffer : Keeping::Unknown),
          sub_buffer_(window) {}

    void run() {
        while (!ending()) {
            const auto now = Clock::now();
            step_if_due(now);
            if (std::exchange(state_.input, false))
                pending_ = SETTLE_FRAMES;
            if (toolkit_due_ && now >= *toolkit_due_) {
                toolkit_due_.reset();
                pending_ = std::max(pending_, 1);
            }
            if (pending_ > 0 && now >= next_draw_) {
                // The frames of one burst follow each other with no step between them, so
                // the later ones are put on screen only where the toolkit itself moved
                // something (a scroll to new text, a window taking its size).
                while (pending_ > 0 && !ending()) {
                    --pending_;
                    frame();
                }
                continue;
            }
            auto until = next_step_;
            if (pending_ > 0)
                until = std::min(until, next_draw_);
            if (toolkit_due_)
                until = std::min(until, *toolkit_due_);
            const double wait = std::chrono::duration<double>(until - Clock::now()).count();
            if (wait > 0)
                glfwWaitEventsTimeout(wait);
            else
                glfwPollEvents();
        }
    }

private:
    // The one place that decides that the loop ends.
    bool ending() const { return glfwWindowShouldClose(window_) != 0; }

    void step_if_due(Clock::time_point now) {
        if (now < next_step_)
            return;
        next_step_ += step_period_;
        if (next_step_ <= now)
            next_step_ = now + step_period_; // behind (a long frame): no burst of steps
        ++counts_.steps;
        switch (client_.step(FrameTime::now())) {
        case ui::StepChange::Nothing:
            break;
        case ui::StepChange::Pictures:
            pending_ = std::max(pending_, FRAMES_AFTER_PICTURES);
            break;
        case ui::StepChange::Layout:
            pending_ = std::max(pending_, SETTLE_FRAMES_AFTER_CORE);
            break;
        }
    }

    // Called by a frame that waits on a dialog: the window stays alive meanwhile.
    bool keep_alive() {
        glfwPollEvents();
        step_if_due(Clock::now());
        if (!state_.keys.empty())
            client_.keys_while_waiting(std::exchange(state_.keys, {}));
        return !ending();
    }

    // One queued button change a frame, at its place; with none queued the backend's reading of
    // the buttons stands.
    void show_mouse_change() {
        if (state_.mouse.empty()) {
            buttons_down_ = ui::mouse_buttons();
            return;
        }
        const MouseChange change = state_.mouse.front();
        state_.mouse.pop_front();
        buttons_down_[static_cast<std::size_t>(change.button)] = change.down;
        ui::set_mouse(buttons_down_, change.at);
        if (!state_.mouse.empty())
            pending_ = std::max(pending_, 1);
    }

    void frame() {
        const auto start = Clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO &io = ImGui::GetIO();
        io.DeltaTime = std::max(io.DeltaTime, 1e-4f); // frames may follow each other closely
        show_mouse_change();
        ImGui::NewFrame();

        ui::FrameInput input{FrameTime::now(), std::exchange(state_.keys, {}),
                             std::exchange(screenshot_, std::nullopt),
                             [this] { return keep_alive(); }};
        ui::FrameOutput output;
        client_.frame(input, output);
        ImGui::Render();
        ++counts_.frames;

        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window_, &fb_width, &fb_height);
        // Also a size the callback has not reported yet (the events come after this query).
        if (fb_width != painted_width_ || fb_height != painted_height_)
            state_.whole_frames = std::max(state_.whole_frames, WHOLE_FRAMES_AFTER_RESIZE);
        ImDrawData &data = *ImGui::GetDrawData();
        const std::vector<PixelRect> rects = damage_.update(
            data, fb_width, fb_height,
            [this](ImTextureID id) {
                return textures_.version(reinterpret_cast<std::uintptr_t>(id));
            },
            ImGui::ColorConvertFloat4ToU32(ui::panel_fill()),
            state_.whole_frames > 0 || output.screenshot);
        if (!rects.empty()) {
            glViewport(0, 0, fb_width, fb_height);
            const std::vector<PixelRect> whole{{0, 0, fb_width, fb_height}};
            if (keeping_ == Keeping::BackBuffer) {
                paint(data, rects, fb_height);
            } else if (const auto fresh = keeping_ == Keeping::Framebuffer
                                              ? kept_.begin(fb_width, fb_height)
                                              : std::nullopt) {
                paint(data, *fresh ? whole : rects, fb_height);
                kept_.end();
            } else {
                paint(data, whole, fb_height); // not known yet, or nothing can keep it
            }
            if (output.screenshot)
                screenshot_ = read_back_buffer(fb_width, fb_height);
            // The first frame finds out whether the back buffer still holds the picture
            // after a swap, as software renderers that copy it to the window do; the
            // framebuffer of our own serves elsewhere.
            std::vector<std::uint8_t> before;
            if (keeping_ == Keeping::Unknown)
                before = read_pixels(GL_BACK, fb_width, fb_height);
            if (keeping_ == Keeping::BackBuffer && sub_buffer_.available() && rects != whole)
                sub_buffer_.copy(rects, fb_height); // the back buffer stays as it is
            else
                glfwSwapBuffers(window_);
            if (keeping_ == Keeping::Unknown)
                keeping_ = read_pixels(GL_BACK, fb_width, fb_height) == before
                               ? Keeping::BackBuffer
                               : Keeping::Framebuffer;
            state_.whole_frames = std::max(state_.whole_frames - 1, 0);
            painted_width_ = fb_width;
            painted_height_ = fb_height;
            ++counts_.drawn;
            next_draw_ = start + draw_period_;
        }
        if (output.close)
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
        if (screenshot_ || state_.whole_frames > 0)
            pending_ = std::max(pending_, 1); // the picture arrives, or is whole, in the next frame

        toolkit_due_.reset();
        if (const auto wanted = ui::toolkit_wants_frame()) {
            // An animating toolkit runs at the frame rate even when its picture holds still.
            const auto at = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*wanted));
            toolkit_due_ = std::max(at, start + std::max(draw_period_, MIN_FRAME_GAP));
        }
    }

    static constexpr Clock::duration MIN_FRAME_GAP = std::chrono::milliseconds(1);

    GLFWwindow *window_;
    WindowState &state_;
    GlTextureHost &textures_;
    ui::WindowClient &client_;
    WindowCounts &counts_;
    const Clock::duration step_period_, draw_period_;
    Clock::time_point next_step_ = Clock::now(), next_draw_ = Clock::now();
    std::optional<Clock::time_point> toolkit_due_;
    int pending_ = SETTLE_FRAMES;
    int painted_width_ = 0, painted_height_ = 0; // the framebuffer's size in the last frame drawn
    ui::MouseButtons buttons_down_{};            // as last shown to the toolkit
    std::optional<RgbaImage> screenshot_;
    DamageTracker damage_;
    // Where the picture is kept between frames for repainting only what changed.
    enum class Keeping : std::uint8_t { Unknown, BackBuffer, Framebuffer } keeping_;
    KeptPicture kept_;
    SubBufferCopy sub_buffer_;
};

} // namespace

WindowSize fit_to_work_area(WindowSize wanted, WindowSize minimum, WindowSize work_area,
                            WindowSize frame) {
    if (work_area.width <= 0 || work_area.height <= 0)
        return wanted;
    const auto fit = [](int want, int least, int room) {
        return std::max(std::min(want, room), least);
    };
    return {fit(wanted.width, minimum.width, work_area.width - frame.width),
            fit(wanted.height, minimum.height, work_area.height - frame.height)};
}

namespace {

// Shrinks a window that does not fit the work area of the screen it opens on (a laptop's
// 1280 x 720, a panel at an edge). Before the window is shown, so that it appears at its size.
void fit_to_screen(GLFWwindow *window, const WindowOptions &options) {
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr)
        return;
    WindowSize area;
    int x = 0, y = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &area.width, &area.height);
    // The window manager's frame; asked for before the window is mapped (nothing without one).
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    const WindowSize size =
        fit_to_work_area({options.width, options.height}, {options.min_width, options.min_height},
                         area, {left + right, top + bottom});
    if (size != WindowSize{options.width, options.height}) {
        glfwSetWindowSize(window, size.width, size.height);
        glfwSetWindowPos(window, x + left, y + top);
    }
}

} // namespace

int run_window(const WindowOptions &options, const ClientFactory &make_client,
               WindowCounts *counts) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) {
        std::fprintf(stderr, "Impossibile aprire la finestra: nessuno schermo disponibile\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.title.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "telvik");
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE); // shown once it fits the screen
    if (options.background) {
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }
    GLFWwindow *window =
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "Impossibile aprire la finestra OpenGL 3\n");
        glfwTerminate();
        return 1;
    }
    glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
        GLFWimage icon{options.icon->width, options.icon->height,
                       const_cast<unsigned char *>(options.icon->pixels.data())};
        glfwSetWindowIcon(window, 1, &icon);
    }
    fit_to_screen(window, options);
    if (options.background)
        keep_below_before_map(window); // marked to stay below before it is shown
    glfwShowWindow(window);
    if (options.background)
        lower_window(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    WindowState state;
    glfwSetWindowUserPointer(window, &state);
    install_event_callbacks(window); // before the backend's, which chain to them

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // window positions are not kept between runs
    io.LogFilename = nullptr;
    ui::load_fonts(*io.Fonts); // on failure the toolkit's own font stands in
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");

    {
        GlTextureHost textures;
        std::unique_ptr<ui::WindowClient> client = make_client(textures);
        WindowCounts own_counts;
        if (client)
            FrameLoop(window, state, textures, *client, options, counts ? *counts : own_counts)
                .run();
        client.reset(); // its textures go with the host, while the context is still current
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

} // namespace telvik
