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

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace telvik {

static_assert(ui::KEY_ESCAPE == GLFW_KEY_ESCAPE && ui::KEY_ENTER == GLFW_KEY_ENTER &&
              ui::KEY_KP_ENTER == GLFW_KEY_KP_ENTER && ui::KEY_F1 == GLFW_KEY_F1 &&
              ui::KEY_F12 == GLFW_KEY_F12 && ui::MOD_SHIFT == GLFW_MOD_SHIFT &&
              ui::MOD_CONTROL == GLFW_MOD_CONTROL && ui::MOD_ALT == GLFW_MOD_ALT);

namespace {

struct WindowState {
    std::vector<ui::KeyPress> keys;
};

void on_glfw_error(int code, const char *text) {
    std::fprintf(stderr, "errore finestra (%d): %s\n", code, text);
}

// Installed before the toolkit's backend, which chains to it: the toolkit only sees whether a
// key is down at the start of a frame, so a quick press and release would otherwise be lost.
void on_key(GLFWwindow *window, int key, int /*scancode*/, int action, int mods) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT)
        return;
    auto *state = static_cast<WindowState *>(glfwGetWindowUserPointer(window));
    state->keys.push_back({key, mods, action == GLFW_REPEAT});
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

class FramePacer {
public:
    explicit FramePacer(double fps)
        : period_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(fps > 0 ? 1.0 / fps : 0.0))),
          next_(std::chrono::steady_clock::now()) {}

    void wait() {
        if (period_.count() == 0)
            return;
        next_ += period_;
        const auto now = std::chrono::steady_clock::now();
        if (next_ < now - period_)
            next_ = now; // far behind (a stall): start counting again instead of racing
        else
            std::this_thread::sleep_until(next_);
    }

private:
    std::chrono::steady_clock::duration period_;
    std::chrono::steady_clock::time_point next_;
};

} // namespace

int run_window(const WindowOptions &options, const ClientFactory &make_client) {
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
    glfwSetKeyCallback(window, on_key);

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
        std::optional<RgbaImage> screenshot;
        FramePacer pacer(options.max_fps);
        while (client && !glfwWindowShouldClose(window)) {
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();

            ui::FrameInput input{FrameTime::now(), std::exchange(state.keys, {}),
                                 std::exchange(screenshot, std::nullopt)};
            ui::FrameOutput output;
            client->frame(input, output);

            ImGui::Render();
            int fb_width = 0, fb_height = 0;
            glfwGetFramebufferSize(window, &fb_width, &fb_height);
            glViewport(0, 0, fb_width, fb_height);
            // The panels' background: they leave it to the clear (see PanelLayout).
            const ImVec4 fill = ui::panel_fill();
            glClearColor(fill.x, fill.y, fill.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (output.screenshot && fb_width > 0 && fb_height > 0)
                screenshot = read_back_buffer(fb_width, fb_height);
            glfwSwapBuffers(window);
            if (output.close)
                glfwSetWindowShouldClose(window, GLFW_TRUE);
            pacer.wait();
        }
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
