#include "main/app_client.h"

#include <unistd.h>

#include "app/cat_ptt.h"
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
#include "rig/cat_guard.h"
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace telvik {

namespace {

std::atomic<bool> cat_ptt_unconfirmed{false};

// How long the window waits at its end for the radio to confirm PTT off by command: a call to
// rigctld stuck when the window closed (at most RIGCTLD_TIMEOUT_MS), then the release itself,
// with room to spare.
constexpr std::chrono::milliseconds CAT_CLOSE_WAIT{3 * RIGCTLD_TIMEOUT_MS};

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

// While a file dialog is open: the window's core goes on stepping, and the display's handler
// stays ours (GTK puts its own in place when it starts).
KeepAlive while_dialog_open(const std::function<bool()> &keep_alive) {
    if (!keep_alive)
        return {};
    return [&keep_alive] {
        watch_display();
        return keep_alive();
    };
}

Platform make_platform(TextureHost &textures, const std::function<bool()> &keep_alive,
                       ScreenshotOutcome *outcome) {
    Platform p;
    p.textures = &textures;
    p.load_logo = [] { return ui::logo_rgba(); };
    p.apply_theme = [](bool dark) { ui::apply_theme(dark); };
    p.open_input = [](const std::optional<std::string> &device) {
        return open_audio_input(device);
    };
    p.write_image = [outcome](const std::filesystem::path &path, const RgbaImage &image) {
        const auto written = write_image(path, image);
        if (outcome)
            *outcome = written ? std::string() : written.error();
        return written.has_value();
    };
    p.open_output = [](const std::optional<std::string> &device) {
        return open_audio_output(device);
    };
    p.refresh_audio = refresh_audio_devices;
    p.open_serial = posix_serial_opener(guard_program());
    p.open_rig = [] {
        return std::make_unique<RigWorker>(make_hamlib_rig, RigTiming{},
                                           cat_guard_factory(guard_program()));
    };
    p.open_dialog = [&keep_alive](const FileDialog &d) {
        return gtk_open_dialog(d, while_dialog_open(keep_alive));
    };
    p.save_dialog = [&keep_alive](const FileDialog &d) {
        return gtk_save_dialog(d, while_dialog_open(keep_alive));
    };
    p.storage = std::make_shared<FolderStorage>();
    return p;
}

// The application inside the window: its frame step at the window's steady rate, its drawing
// when the window asks for a frame.
class AppClient final : public ui::WindowClient {
public:
    AppClient(TextureHost &textures, std::optional<std::filesystem::path> screenshot,
              AppStepHook before_step, ScreenshotOutcome *outcome)
        : app_(make_platform(textures, keep_alive_, outcome), std::move(screenshot)),
          before_step_(std::move(before_step)) {
        // What the settings window offers: the sound library's devices and the serial ports
        // that exist.
        ui_.devices.inputs = input_devices;
        ui_.devices.outputs = output_devices;
        ui_.devices.ports = [] { return list_ports(); };
        set_end_hooks(
            {.wake = [] { glfwPostEmptyEvent(); }, .display_lost = [this] { end_now(); }});
    }
    ~AppClient() override {
        set_end_hooks({});
        end_cat_ptt();
    }
    AppClient(const AppClient &) = delete;
    AppClient &operator=(const AppClient &) = delete;

    ui::StepChange step(const FrameTime &time) override {
        if (before_step_)
            before_step_(app_, ui_);
        app_.step(time);
        // Starting GTK takes a tenth of a second or more, which would hold up the core when the
        // first dialog opens (perhaps while sending): it starts in a quiet moment instead.
        if (!gtk_started_ && ++steps_ > GTK_START_STEPS && !app_.transmitting() &&
            !app_.screenshot.on()) {
            gtk_started_ = true;
            init_gtk_dialogs();
            watch_display();
        }
        // An end signal closes the window as its close button does, also while a dialog is
        // open (the dialog is withdrawn).
        if (OrderlyEnd::requested() != 0)
            glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
        const bool changed = app_.shown_changes() != seen_changes_;
        const bool pictures = app_.picture_changes != seen_pictures_;
        seen_changes_ = app_.shown_changes();
        seen_pictures_ = app_.picture_changes;
        // A screenshot run counts frames: it keeps them coming.
        if (changed || app_.screenshot.on())
            return ui::StepChange::Layout;
        return pictures ? ui::StepChange::Pictures : ui::StepChange::Nothing;
    }

    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        keep_alive_ = input.keep_alive;
        ui::draw_frame(app_, ui_, input, output);
        keep_alive_ = nullptr; // only valid inside the frame that was given it
        watch_display();
        if (OrderlyEnd::requested() != 0)
            output.close = true;
    }

    void keys_while_waiting(const std::vector<ui::KeyPress> &keys) override {
        ui::app_keys(app_, keys);
    }

private:
    // What must not be left half done when the window cannot close normally: the transmitter
    // keyed, the recording without its final header.
    void end_now() {
        app_.stop_tx();
        app_.source.stop_recording();
        end_cat_ptt();
    }

    // The transmission over and the rig link closed, waiting a bounded time for the radio to
    // confirm PTT off. Unconfirmed, the operator is told on the terminal (the window is going)
    // and the guardian takes over.
    void end_cat_ptt() {
        app_.stop_tx();
        if (!app_.rig.link() || app_.rig.link()->shut_down(CAT_CLOSE_WAIT))
            return;
        cat_ptt_unconfirmed = true;
        app_.transmit.set_ptt_alert(CAT_UNCONFIRMED);
        std::fprintf(stderr, "Telvik: %s\n", CAT_UNCONFIRMED);
    }

    // One second after start.
    static constexpr int GTK_START_STEPS = 60;
    int steps_ = 0;
    bool gtk_started_ = false;
    std::function<bool()> keep_alive_; // before app_, whose dialogs refer to it
    std::uint64_t seen_changes_ = 0;
    std::uint64_t seen_pictures_ = 0;
    RttyApp app_;
    ui::UiState ui_;
    AppStepHook before_step_;
};

} // namespace

bool ended_with_cat_ptt_unconfirmed() {
    return cat_ptt_unconfirmed;
}

std::unique_ptr<ui::WindowClient> make_app_client(TextureHost &textures,
                                                  std::optional<std::filesystem::path> screenshot,
                                                  AppStepHook before_step,
                                                  ScreenshotOutcome *outcome) {
    return std::make_unique<AppClient>(textures, std::move(screenshot), std::move(before_step),
                                       outcome);
}

} // namespace telvik
