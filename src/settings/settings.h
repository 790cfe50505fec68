#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/receiver_kind.h"
#include "ptt/transmit_options.h"
#include "rig/rig_options.h"
#include "settings/macro.h"

namespace telvik {

// The values the window's controls allow; a settings file with a value outside is pulled into
// the range on loading.
struct ValueRange {
    double lo, hi;
};
inline constexpr ValueRange TX_LEVEL_RANGE{0.0, 1.0};
inline constexpr ValueRange DIAL_KHZ_RANGE{1800.0, 148000.0};
inline constexpr ValueRange WATERFALL_GAIN_RANGE{-20.0, 20.0}; // dB
inline constexpr ValueRange DEMO_NOISE_RANGE{0.0, 1.5};
inline constexpr std::uint32_t DEFAULT_TX_LIMIT_MINUTES = 10;
inline constexpr std::uint32_t DEFAULT_SKIMMER_CHANNELS = 16;
inline constexpr ValueRange SKIMMER_CHANNELS_RANGE{1.0, 64.0};

// Everything the operator configures. Fields are in the order of the settings file.
struct Settings {
    DemodSettings demod;
    CodeSet codeset = CodeSet::Us;
    bool uos = true; // back to letters after a space
    std::string my_call = "N0CALL", my_name = "OP", my_qth = "ITALIA";
    std::optional<std::string> input_device, output_device; // absent: the system default
    float tx_level = 0.5f;
    bool diddle = true;
    std::optional<std::string> ptt_port; // absent: no port, the transceiver keys by VOX
    PttLine ptt_line = PttLine::Rts;
    std::uint32_t rev = 3; // layout revision
    bool ptt_invert = false;
    TxPort tx_port = TxPort::Sound;
    FskMethod fsk_method = FskMethod::Software;
    FskLine fsk_line = FskLine::TxD;
    bool fsk_invert = false;
    bool timestamps = true;
    bool autosave_text = false;
    bool dark = true;
    double dial_khz = 14080.0;
    std::vector<Macro> macros = default_macros();
    float waterfall_gain = 0.0f; // dB
    float demo_noise = 0.25f;
    // A transmission longer than this ends by itself; 0: no limit. Written only when changed.
    std::uint32_t tx_limit_minutes = DEFAULT_TX_LIMIT_MINUTES;
    // Keys added later, written only when they differ from their defaults, so a file of
    // default settings keeps its layout. A malformed one falls back to its default alone.
    RigOptions rig;
    bool ptt_cat = false; // PTT by a command to the radio instead of a serial line
    // Contest operation, off while `contest` (the contest's name as Cabrillo writes it) is
    // blank. These and the logger keys are written only when they differ from their defaults,
    // so a file with the default settings reads as it always did.
    std::string contest;
    std::string contest_exchange = "599 <NR>"; // what <EXCH> sends
    std::uint32_t contest_serial = 1;          // the next serial number, <NR>
    // Every saved QSO also goes to the operator's logger as one UDP datagram.
    bool logger_udp = false;
    std::string logger_host = "127.0.0.1";
    std::uint16_t logger_port = 2333;
    // Written only when it is not the classic receiver; missing or unknown reads as classic.
    ReceiverKind receiver = ReceiverKind::Classic;
    // The skimmer beside the main receiver and its spot server for the operator's logger,
    // which listens on loopback unless the operator names another address. Written only when
    // they differ from their defaults; a malformed one sets back the group.
    bool skimmer = false;
    std::uint32_t skimmer_channels = DEFAULT_SKIMMER_CHANNELS;
    std::string spot_address = "127.0.0.1";
    std::uint16_t spot_port = 7300;

    bool operator==(const Settings &) const = default;
};

// The data folder "Telvik" (created if missing; filled from the legacy folder "Marvok" beside
// it when it is first created). Its base is $APPDATA when set, else $XDG_DATA_HOME, else
// $HOME/.local/share, else the current folder. Not cached: every call looks again.
std::filesystem::path data_dir();

// Keeps a data folder for one running window: two windows on the same folder would overwrite
// each other's log. Readers that only read (telvik-cli) take no lock and are not stopped by it.
class DataFolderLock {
public:
    // Locks `dir` for this process. When another process holds it, `busy` is true; when the
    // folder cannot be locked at all (missing, a file system without locks) the lock is simply
    // not held.
    static DataFolderLock acquire(const std::filesystem::path &dir);
    DataFolderLock() = default;
    DataFolderLock(DataFolderLock &&other) noexcept;
    DataFolderLock &operator=(DataFolderLock &&other) noexcept;
    ~DataFolderLock();

    bool held() const { return fd_ >= 0; }
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};
inline constexpr std::string_view DATA_FOLDER_BUSY = "Telvik è già aperto con questa cartella dati";

// Where the data folder is, without creating it or touching the legacy folder: for readers
// that must change nothing on disk.
std::filesystem::path data_dir_path();
// The legacy folder beside it.
std::filesystem::path legacy_dir_path();

// The settings of the data folder's "settings.json"; the defaults when it is missing or
// unusable. An unusable file (malformed, unreadable, not a regular file, beyond the size
// limit) is first renamed aside so that no later save overwrites it, and `notice`, when given,
// then receives "Impostazioni illeggibili: spostate in {}" with the new path. When it cannot
// be moved, the notice says so and `keep_file` is set: the caller must not save over it. The
// notice is left empty otherwise.
Settings load_settings(std::string *notice = nullptr, bool *keep_file = nullptr);
// The same for the files of `folder` (made by the caller).
Settings load_settings(const std::filesystem::path &folder, std::string *notice = nullptr,
                       bool *keep_file = nullptr);

// Writes "settings.json" in the pretty form, atomically; the system's text on failure.
std::expected<void, std::string> save_settings(const Settings &s);
std::expected<void, std::string> save_settings(const std::filesystem::path &folder,
                                               const Settings &s);

// The compact text, kept by the application as the snapshot of the saved state ("" if it
// cannot be made).
std::string settings_compact_json(const Settings &s);
// The text of the settings file.
std::string settings_pretty_json(const Settings &s);
// Reads a settings text: missing keys take their defaults, any other fault rejects the whole
// text. Applies the revision step.
std::optional<Settings> settings_from_json(std::string_view text);

} // namespace telvik
