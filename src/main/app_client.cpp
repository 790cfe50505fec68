#include "main/app_client.h"

#include <unistd.h>

#include "app/folder_storage.h"
#include "app/rtty_app.h"
#include "app/ui/logo.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "audio/portaudio_streams.h"
#include "main/gtk_file_dialogs.h"
#include "main/image_file.h"
#include "main/orderly_end.h"
#include "ptt/posix_serial_port.h"
#include "ptt/ptt.h"
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>
#include <system_error>

namespace telvik {

namespace {

// The port's guardian program: beside the executable in the build tree, under
// libexec/telvik once installed. Nothing when neither is there (the hang-up still applies).
std::filesystem::path guard_program() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const auto dir = exe.parent_path();
    for (const auto &candidate :
         {dir / "telvik-ptt-guard", dir / ".." / "libexec" / "telvik" / "telvik-ptt-guard"})
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return {};
}

Platform make_platform(TextureHost &textures) {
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
    p.refresh_audio = refresh_audio_devices;
    p.open_serial = posix_serial_opener(guard_program());
    p.open_rig = [] { return std::make_unique<RigWorker>(make_hamlib_rig); };
    p.open_dialog = gtk_open_dialog;
    p.save_dialog = gtk_save_dialog;
    p.storage = std::make_shared<FolderStorage>();
    return p;
}

// The application inside the window: its frame step and drawing, once per frame.
class AppClient final : public ui::WindowClient {
public:
    AppClient(TextureHost &textures, std::optional<std::filesystem::path> screenshot)
        : app_(make_platform(textures), std::move(screenshot)) {
        // What the settings window offers: the sound library's devices and the serial ports
        // that exist.
        ui_.devices.inputs = input_devices;
        ui_.devices.outputs = output_devices;
        ui_.devices.ports = [] { return list_ports(); };
        set_end_hooks(
            {.wake = [] { glfwPostEmptyEvent(); }, .display_lost = [this] { end_now(); }});
    }
    ~AppClient() override { set_end_hooks({}); }
    AppClient(const AppClient &) = delete;
    AppClient &operator=(const AppClient &) = delete;

    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        ui::run_frame(app_, ui_, input, output);
        watch_display();
        if (OrderlyEnd::requested() != 0)
            output.close = true;
    }

private:
    // What must not be left half done when the window cannot close normally: the transmitter
    // keyed, the recording without its final header.
    void end_now() {
        app_.stop_tx();
        app_.recorder.reset();
    }

public:
private:
    RttyApp app_;
    ui::UiState ui_;
};

} // namespace

std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot) {
    return std::make_unique<AppClient>(textures, std::move(screenshot));
}

} // namespace telvik
