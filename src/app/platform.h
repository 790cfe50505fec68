#pragma once

#include "app/rgba_image.h"
#include "ptt/ptt.h"
#include "ptt/serial_port.h"
#include "rig/rig_link.h"
#include "settings/qso_log.h"
#include "settings/settings.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

class AudioInput;
class AudioOutput;

// A picture uploaded to the graphics card; `id` is the toolkit's texture id.
struct Texture {
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;
};

// Where the application's pictures go: the window's GL textures, or a fake in tests.
class TextureHost {
public:
    virtual ~TextureHost() = default;
    virtual std::optional<Texture> create(std::string_view name, const RgbaImage &image,
                                          bool linear) = 0;
    virtual void update(Texture &texture, const RgbaImage &image) = 0;
};

using InputOpener = std::function<std::expected<std::unique_ptr<AudioInput>, std::string>(
    const std::optional<std::string> &device)>;
// Rig control: a fresh link each time it is asked for (the window's runs on a thread of its
// own); none when rig control is unavailable.
using RigOpener = std::function<std::unique_ptr<RigLink>()>;

using OutputOpener = std::function<std::expected<std::unique_ptr<AudioOutput>, std::string>(
    const std::optional<std::string> &device)>;

// What a native file dialog is asked to show: one filter (its name and the single extension it
// lets through, without the dot) and, for saving, the file name offered at first.
struct FileDialog {
    std::string filter_name;
    std::string extension;
    std::string suggested_name; // empty: none
    bool operator==(const FileDialog &) const = default;
};
// Shows the dialog and waits for the operator; the chosen path, or none when cancelled.
using FileDialogRunner = std::function<std::optional<std::filesystem::path>(const FileDialog &)>;

// Writes a picture in the format the path's extension names; false when it could not.
using ImageWriter = std::function<bool(const std::filesystem::path &, const RgbaImage &)>;

// The data folder and what the application keeps there. A missing or unusable file reads as
// the defaults; `notice` then says where an unusable one was moved, or that it could not be
// moved, and then `keep_file` is set: it must not be written over. Writes give the system's
// text on failure.
class Storage {
public:
    virtual ~Storage() = default;
    virtual Settings load_settings(std::string &notice, bool &keep_file) = 0;
    virtual std::expected<void, std::string> save_settings(const Settings &settings) = 0;
    virtual std::vector<QsoEntry> load_log(std::string &notice, bool &keep_file) = 0;
    virtual std::expected<void, std::string> save_log(const std::vector<QsoEntry> &log) = 0;
    // Adds `text` at the end of the folder's file `name`, which is made when missing.
    virtual void append_text(const std::string &name, std::string_view text) = 0;
};

// The services the application asks of the machine it runs on. The window fills in the real
// ones; tests plug in scripted versions. An empty service counts as unavailable.
struct Platform {
    TextureHost *textures = nullptr;                     // not owned; outlives the application
    std::function<std::optional<RgbaImage>()> load_logo; // the decoded logo, none if undecodable
    std::function<void(bool dark)> apply_theme;          // the look of the window
    InputOpener open_input;                              // the capture stream by device name
    ImageWriter write_image;                             // the screenshot
    OutputOpener open_output;                            // the playback stream by device name
    // Starts the sound library again so its device lists are current; false when it could not
    // because a stream is open.
    std::function<bool()> refresh_audio;
    // The serial device of PTT and FSK by path (Ptt::open forms the path from the port name).
    SerialOpener open_serial;
    // Clock and threads of the FSK keyer; left empty it is the real one.
    PttEnv ptt_env;
    RigOpener open_rig;           // the transceiver's CAT link
    FileDialogRunner open_dialog; // choose an existing file to read
    FileDialogRunner save_dialog; // choose a file to create or replace
    // The data folder; none (also in a screenshot run): nothing is read or written there.
    std::shared_ptr<Storage> storage;
};

} // namespace telvik
