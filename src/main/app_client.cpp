#include "main/app_client.h"

#include "app/rtty_app.h"
#include "app/ui/logo.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "audio/portaudio_streams.h"
#include "main/gtk_file_dialogs.h"
#include "main/image_file.h"
#include "ptt/posix_serial_port.h"
#include "ptt/ptt.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvik {

namespace {

Platform make_platform(TextureHost &textures, const std::function<bool()> &keep_alive) {
    Platform p;
    p.textures = &textures;
    p.load_logo = [] { return ui::logo_rgba(); };
    p.apply_theme = [](bool dark) { ui::apply_theme(dark); };
    p.open_input = [](const std::optional<std::string> &device) {
        return open_audio_input(device);
    };
    p.write_image = [](const std::filesystem::path &path, const RgbaImage &image) {
        return write_image(path, image).has_value();
    };
    p.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    p.open_serial = open_posix_serial_port;
    // The dialogs keep the window's core stepping while the operator chooses.
    p.open_dialog = [&keep_alive](const FileDialog &d) { return gtk_open_dialog(d, keep_alive); };
    p.save_dialog = [&keep_alive](const FileDialog &d) { return gtk_save_dialog(d, keep_alive); };
    return p;
}

// The application inside the window: its frame step at the window's steady rate, its drawing
// when the window asks for a frame.
class AppClient final : public ui::WindowClient {
public:
    AppClient(TextureHost &textures, std::optional<std::filesystem::path> screenshot,
              AppStepHook before_step)
        : app_(make_platform(textures, keep_alive_), std::move(screenshot)),
          before_step_(std::move(before_step)) {
        // What the settings window offers: the sound library's devices and the serial ports
        // that exist.
        ui_.panes.list_inputs = input_devices;
        ui_.panes.list_outputs = output_devices;
        ui_.panes.list_ports = [] { return list_ports(); };
    }

    bool step(const FrameTime &time) override {
        if (before_step_)
            before_step_(app_, ui_);
        app_.step(time);
        const bool changed = app_.shown_changes != seen_changes_;
        seen_changes_ = app_.shown_changes;
        // A screenshot run counts frames: it keeps them coming.
        return changed || app_.screenshot.has_value();
    }

    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        keep_alive_ = input.keep_alive;
        ui::draw_frame(app_, ui_, input, output);
        keep_alive_ = nullptr; // only valid inside the frame that was given it
    }

    void keys_while_waiting(const std::vector<ui::KeyPress> &keys) override {
        ui::app_keys(app_, keys);
    }

private:
    std::function<bool()> keep_alive_; // before app_, whose dialogs refer to it
    std::uint64_t seen_changes_ = 0;
    RttyApp app_;
    ui::UiState ui_;
    AppStepHook before_step_;
};

} // namespace

std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot,
                                                  AppStepHook before_step) {
    return std::make_unique<AppClient>(textures, std::move(screenshot), std::move(before_step));
}

} // namespace telvik
