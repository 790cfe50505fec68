#pragma once

// The main window drawn without a display or GL: a toolkit context with the program's fonts,
// a texture host that only counts, and an RttyApp whose frames run on an invented clock.

#include "app/rtty_app.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "support/temp_app_data.h"

#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvik::test {

class CountingTextures final : public TextureHost {
public:
    std::optional<Texture> create(std::string_view name, const RgbaImage &image, bool) override {
        ++created;
        names.emplace_back(name);
        return Texture{static_cast<std::uint64_t>(created), image.width, image.height};
    }
    void update(Texture &texture, const RgbaImage &) override {
        ++updated;
        ++updates_of[names.at(texture.id - 1)];
    }
    int created = 0;
    int updated = 0;
    std::vector<std::string> names;        // by id - 1
    std::map<std::string, int> updates_of; // by name
};

class HeadlessWindow {
public:
    // Frames run 1/60 s apart from a fixed UTC moment. `platform` may leave every service
    // empty (no sound card, no dialogs); the texture host is filled in here, and the storage,
    // when not given, in `appdata`.
    explicit HeadlessWindow(Platform platform = {},
                            std::optional<std::filesystem::path> screenshot = {},
                            ImVec2 size = ImVec2(1360, 860))
        : size_(size) {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        // The keys the toolkit's text boxes use, numbered as the window reports them.
        const std::pair<int, int> keymap[] = {
            {ImGuiKey_Tab, 258},
            {ImGuiKey_LeftArrow, 263},
            {ImGuiKey_RightArrow, 262},
            {ImGuiKey_UpArrow, 265},
            {ImGuiKey_DownArrow, 264},
            {ImGuiKey_Home, 268},
            {ImGuiKey_End, 269},
            {ImGuiKey_Delete, 261},
            {ImGuiKey_Backspace, 259},
            {ImGuiKey_Enter, ui::KEY_ENTER},
            {ImGuiKey_Escape, ui::KEY_ESCAPE},
            {ImGuiKey_KeyPadEnter, ui::KEY_KP_ENTER},
            {ImGuiKey_A, 65},
            {ImGuiKey_C, 67},
            {ImGuiKey_V, 86},
            {ImGuiKey_X, 88},
            {ImGuiKey_Z, 90},
        };
        for (const auto &[imgui_key, key] : keymap)
            ui::map_key(imgui_key, key);
        ui::load_fonts(*io.Fonts);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
        platform.textures = &textures;
        if (!platform.storage)
            platform.storage = appdata.storage();
        platform.apply_theme = [](bool dark) { ui::apply_theme(dark); };
        mono_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        utc_ = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours(14) +
               std::chrono::minutes(5);
        app = std::make_unique<RttyApp>(std::move(platform), std::move(screenshot),
                                        FrameTime{mono_, utc_});
        ui.probes.on = true; // tests find the controls by name
    }
    ~HeadlessWindow() {
        app.reset();
        ImGui::DestroyContext(context_);
    }
    HeadlessWindow(const HeadlessWindow &) = delete;
    HeadlessWindow &operator=(const HeadlessWindow &) = delete;

    // One frame; `keys` are the presses of this frame, `mouse` the pointer (none: outside),
    // `left_down` and `right_down` the buttons held during the frame.
    ui::FrameOutput frame(std::vector<ui::KeyPress> keys = {},
                          std::optional<ImVec2> mouse = std::nullopt, bool left_down = false,
                          bool right_down = false) {
        mono_ += std::chrono::microseconds(16667);
        utc_ += std::chrono::microseconds(16667);
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = size_;
        io.DeltaTime = 1.0f / 60.0f;
        ui::set_mouse({left_down, right_down}, mouse);
        ui::hold_keys(keys, ctrl_held ? ui::MOD_CONTROL : 0);
        ui::set_wheel(std::exchange(wheel, 0.0f));
        ImGui::NewFrame();
        ui::FrameInput input{FrameTime{mono_, utc_}, std::move(keys), std::nullopt, {}};
        ui::FrameOutput output;
        ui::run_frame(*app, ui, input, output);
        ImGui::Render();
        ui::release_keys();
        return output;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }

    // A left (or right) click at `at` as a person makes it: the pointer arrives, the button
    // goes down, then up, one frame each.
    void click(ImVec2 at, bool right = false) {
        frame({}, at);
        frame({}, at, !right, right);
        frame({}, at);
    }

    // The colours of the last frame's vertices inside [min, max], with their counts.
    static std::map<ImU32, int> colours_in(ImVec2 min, ImVec2 max) {
        std::map<ImU32, int> out;
        const ImDrawData *data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l)
            for (const ImDrawVert &v : data->CmdLists[l]->VtxBuffer)
                if (v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y)
                    ++out[v.col];
        return out;
    }

    // Characters typed before the next frame, for the text box that has the keyboard focus.
    void type(const char *utf8) { ImGui::GetIO().AddInputCharactersUTF8(utf8); }

    TempAppData appdata;
    CountingTextures textures;
    bool ctrl_held = false; // Ctrl is down in every frame while set (a Ctrl+click)
    float wheel = 0;        // mouse wheel steps of the next frame (negative: down)
    std::unique_ptr<RttyApp> app;
    ui::UiState ui;

private:
    ImGuiContext *context_ = nullptr;
    ImVec2 size_;
    std::chrono::steady_clock::time_point mono_;
    std::chrono::system_clock::time_point utc_;
};

} // namespace telvik::test
