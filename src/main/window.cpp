#include "main/window.h"

#include "app/frame_time.h"
#include "app/ui/fonts.h"
#include "app/ui/theme.h"
#include "main/gl_texture_host.h"
#include "main/stacking.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// Frames run after any change before the window rests again: the toolkit lays some things out
// a frame late (scrolling to new text, a window's first size), and an action taken in one frame
// shows in the next.
constexpr int SETTLE_FRAMES = 3;
// The hint of the waterfall waits this long for a resting pointer; the toolkit needs a frame
// after it to show one.
constexpr float HOVER_HINT_WAIT_S = 0.5f;
// The toolkit's caret: shown for the first 0.8 s of every 1.2 s.
constexpr float CARET_SHOWN_S = 0.8f, CARET_PERIOD_S = 1.2f;

struct WindowState {
    std::vector<ui::KeyPress> keys;
    bool input = false;  // an event arrived since the last frame
    bool damaged = true; // the picture on screen is lost (first frame, resize, exposure)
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

// Every other event only wakes the loop for a frame; the toolkit's backend reads the details.
void on_input(GLFWwindow *window) {
    state_of(window).input = true;
}

void on_damage(GLFWwindow *window) {
    WindowState &state = state_of(window);
    state.input = true;
    state.damaged = true;
}

void install_event_callbacks(GLFWwindow *window) {
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, [](GLFWwindow *w, unsigned) { on_input(w); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow *w, int, int, int) { on_input(w); });
    glfwSetCursorPosCallback(window, [](GLFWwindow *w, double, double) { on_input(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow *w, int) { on_input(w); });
    glfwSetScrollCallback(window, [](GLFWwindow *w, double, double) { on_input(w); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow *w, int) { on_input(w); });
    glfwSetWindowRefreshCallback(window, on_damage);
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow *w, int, int) { on_damage(w); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow *w, int) { on_damage(w); });
}

// The frame just rendered, read before the buffers are swapped: RGBA rows top to bottom.
RgbaImage read_back_buffer(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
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

// A fingerprint of everything the renderer is given: two frames with the same one (and the same
// texture contents) put the same picture on screen.
std::size_t picture_hash(const ImDrawData &data) {
    std::size_t h = 0;
    const auto mix = [&h](const void *bytes, std::size_t size) {
        const std::size_t v =
            std::hash<std::string_view>{}({static_cast<const char *>(bytes), size});
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    mix(&data.DisplayPos, sizeof data.DisplayPos);
    mix(&data.DisplaySize, sizeof data.DisplaySize);
    mix(&data.FramebufferScale, sizeof data.FramebufferScale);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList &list = *data.CmdLists[n];
        mix(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.size_in_bytes()));
        mix(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.size_in_bytes()));
        for (const ImDrawCmd &cmd : list.CmdBuffer) {
            const std::uintptr_t fields[] = {
                reinterpret_cast<std::uintptr_t>(cmd.TextureId),
                cmd.VtxOffset,
                cmd.IdxOffset,
                cmd.ElemCount,
                reinterpret_cast<std::uintptr_t>(cmd.UserCallback),
                reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData)};
            mix(&cmd.ClipRect, sizeof cmd.ClipRect);
            mix(fields, sizeof fields);
        }
    }
    return h;
}

// When the toolkit needs a frame by itself, in seconds from now: at once while it animates (a
// menu or popup open, a mouse button held), at the caret's next blink while a text box has the
// keyboard, once a resting pointer's hint is due; nothing while it is at rest.
std::optional<double> toolkit_wants_frame() {
    const ImGuiContext &g = *GImGui;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return 0.0;
    if (std::any_of(std::begin(g.IO.MouseDown), std::end(g.IO.MouseDown),
                    [](bool down) { return down; }))
        return 0.0;
    std::optional<double> wanted;
    const auto want = [&wanted](double s) { wanted = std::min(wanted.value_or(s), s); };
    if (g.HoveredId != 0 && g.HoveredIdTimer <= HOVER_HINT_WAIT_S)
        want(HOVER_HINT_WAIT_S - g.HoveredIdTimer + 0.02);
    if (g.IO.ConfigInputTextCursorBlink && g.ActiveId != 0) {
        if (const ImGuiInputTextState *text = ImGui::GetInputTextState(g.ActiveId)) {
            const float anim = text->CursorAnim; // below zero: shown, steadily, after typing
            const float phase = anim <= 0 ? anim : std::fmod(anim, CARET_PERIOD_S);
            want((phase <= CARET_SHOWN_S ? CARET_SHOWN_S - phase : CARET_PERIOD_S - phase) + 0.01);
        }
    }
    return wanted;
}

Clock::duration period_of(double per_second) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(per_second > 0 ? 1.0 / per_second : 0.0));
}

// The window's loop. The core steps at its own steady rate; frames are run only when something
// may have changed, in bursts of SETTLE_FRAMES that begin at most max_fps times a second, and
// put on screen only when their picture differs from the one shown. Between the two the loop
// sleeps on the window's events.
class FrameLoop {
public:
    FrameLoop(GLFWwindow *window, WindowState &state, GlTextureHost &textures,
              ui::WindowClient &client, const WindowOptions &options, WindowCounts &counts)
        : window_(window), state_(state), textures_(textures), client_(client), counts_(counts),
          step_period_(period_of(CORE_STEPS_PER_SECOND)), draw_period_(period_of(options.max_fps)) {
    }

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
        if (client_.step(FrameTime::now()))
            pending_ = SETTLE_FRAMES;
    }

    // Called by a frame that waits on a dialog: the window stays alive meanwhile.
    bool keep_alive() {
        glfwPollEvents();
        step_if_due(Clock::now());
        if (!state_.keys.empty())
            client_.keys_while_waiting(std::exchange(state_.keys, {}));
        return !ending();
    }

    void frame() {
        const auto start = Clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO &io = ImGui::GetIO();
        io.DeltaTime = std::max(io.DeltaTime, 1e-4f); // frames may follow each other closely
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
        const std::size_t hash = picture_hash(*ImGui::GetDrawData());
        const bool changed = state_.damaged || output.screenshot || hash != shown_hash_ ||
                             textures_.changes() != shown_textures_;
        if (changed && fb_width > 0 && fb_height > 0) {
            glViewport(0, 0, fb_width, fb_height);
            // The panels' background: they leave it to the clear (see PanelLayout).
            const ImVec4 fill = ui::panel_fill();
            glClearColor(fill.x, fill.y, fill.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (output.screenshot)
                screenshot_ = read_back_buffer(fb_width, fb_height);
            glfwSwapBuffers(window_);
            state_.damaged = false;
            shown_hash_ = hash;
            shown_textures_ = textures_.changes();
            ++counts_.drawn;
            next_draw_ = start + draw_period_;
        }
        if (output.close)
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
        if (screenshot_)
            pending_ = std::max(pending_, 1); // the picture arrives in the next frame

        toolkit_due_.reset();
        if (const auto wanted = toolkit_wants_frame()) {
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
    std::optional<RgbaImage> screenshot_;
    std::size_t shown_hash_ = 0;
    std::uint64_t shown_textures_ = 0;
};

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
    if (options.background) {
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE); // shown once it is marked to stay below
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
    if (options.background) {
        keep_below_before_map(window);
        glfwShowWindow(window);
        lower_window(window);
    }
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
