#pragma once

#include "audio/audio_io.h"
#include "dsp/baudot_encoder.h"
#include "dsp/code_set.h"
#include "dsp/modulator.h"
#include "dsp/sample_rate.h"
#include "ptt/keyer_timer.h"
#include "ptt/ptt.h"
#include "ptt/serial_port.h"
#include "ptt/transmit_options.h"
#include "settings/settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvik {

// The playback queue is topped up to this many samples (0.35 s); a character enters the
// modulator only while at most TX_FEED_BITS elements wait there, and the FSK keyer only while
// at most TX_FEED_FSK characters are pending in it.
inline constexpr std::size_t TX_PLAYBACK_FILL = SAMPLE_HZ * 35 / 100;
// Before the window is held up for a moment (building a file dialog takes up to 0.7 s on a
// busy machine), the playback queue is filled this far ahead (1.5 s), so the transmitter does
// not fall silent in the middle of a character.
inline constexpr std::size_t TX_PLAYBACK_AHEAD = SAMPLE_HZ * 3 / 2;
inline constexpr std::size_t TX_FEED_BITS = 6;
inline constexpr std::size_t TX_FEED_FSK = 1;
inline constexpr double TX_STOP_BITS = 1.5;
// After the last sample has left the queue, PTT stays on for the device's latency and this
// much more, so the end of the last character reaches the transmitter.
inline constexpr std::chrono::milliseconds TX_TAIL{50};
// A playback device that takes nothing from a waiting queue for this long has stopped (a
// fresh sound-server stream may stall for a second or two before it runs).
inline constexpr std::chrono::seconds TX_OUTPUT_STALL{3};

// How a transmission leaves the computer. Decided from the settings when it starts and held
// until it ends, whatever the settings window does meanwhile.
struct TxRoute {
    bool loopback = false;           // into the receiver only: no device, no port
    bool audio = false;              // AFSK on the playback device
    bool fsk = false;                // FSK keyed on the port
    std::optional<std::string> port; // PTT (and FSK) port; none: a VOX keys the transmitter
    PttLine ptt_line = PttLine::Rts;
    bool ptt_invert = false;
    FskMethod fsk_method = FskMethod::Software;
    FskLine fsk_line = FskLine::TxD;
    bool fsk_invert = false;
    bool ptt_cat = false; // PTT by a command to the radio; the port then serves FSK alone
    std::optional<std::string> output_device;               // none: the system default
    double fsk_baud = RTTY_BAUD;                            // the keyer's rate, fixed once it runs
    std::uint32_t limit_minutes = DEFAULT_TX_LIMIT_MINUTES; // 0: no limit
    bool operator==(const TxRoute &) const = default;
};

TxRoute tx_route(const Settings &settings, bool loopback);

// What may still change while sending: the signal's shape and level, tuned by the operator
// or followed by AFC in the loop-back test.
struct TxSignal {
    double mark = 2125.0, shift = 170.0, baud = RTTY_BAUD, stop_bits = 1.5;
    bool reverse = false;
    bool diddle = true;
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    double level = 0.5;
    bool operator==(const TxSignal &) const = default;
};

TxSignal tx_signal(const Settings &settings);

// A way of keying the transmitter. The serial port's RTS/DTR lines are one; another (a rig's
// own command) plugs in here without touching the rest of the transmission.
class PttSwitch {
public:
    virtual ~PttSwitch() = default;
    // The error is the system's (or the rig's) text.
    virtual std::expected<void, std::string> set(bool on) = 0;
    // Where it keys, as the operator named it ("ttyUSB0").
    virtual const std::string &name() const = 0;

    // Whether the transmitter has taken the last set(true). A line is Ready at once; a
    // command to a radio is Waiting until the radio confirms it, and may fail later (a lost
    // link), with `failure` saying why. No tone goes out before it is Ready.
    enum class Progress : std::uint8_t { Ready, Waiting, Failed };
    virtual Progress progress(SteadyTime) { return Progress::Ready; }
    virtual std::string failure() const { return {}; }
};

// What a transmission takes from the application to start.
struct TxServices {
    // The playback stream of the route's device, kept by the application between
    // transmissions. Asked for only when the route plays audio.
    std::function<std::expected<std::shared_ptr<AudioOutput>, std::string>()> output;
    SerialOpener open_serial;
    PttEnv ptt_env;
    // PTT by command, asked for only when the route keys that way.
    std::function<std::expected<std::unique_ptr<PttSwitch>, std::string>()> cat_ptt;
};

// Why a transmission did not start: a note for the status line, or (audio) for the orange one.
struct TxStartError {
    std::string text;
    bool audio = false;
    bool show_settings = false; // the settings window should open where the fault is
    bool operator==(const TxStartError &) const = default;
};

// What one frame of sending produced.
struct TxFrame {
    std::vector<float> loop;          // loop-back test: the samples for the receiver
    std::u32string echo;              // characters that are now on the air, in order
    std::optional<std::string> alert; // for the operator, in orange: underrun, loss, limit
    bool ended = false;               // over: the owner calls stop() and lets the transmission go
};

// One transmission: its route, its PTT, its modulator or FSK keyer and the characters waiting
// to be sent. PTT goes on only once everything else has started; every way out switches it off.
class Transmission {
public:
    static std::expected<std::unique_ptr<Transmission>, TxStartError>
    start(const TxRoute &route, const TxSignal &signal, const TxServices &services, SteadyTime now);

    Transmission(const Transmission &) = delete;
    Transmission &operator=(const Transmission &) = delete;
    ~Transmission();

    // Moves characters to the outputs for a frame `step_s` long at `now`, and says which
    // characters have gone out and whether the transmission is over.
    TxFrame pump(const TxSignal &signal, double step_s, SteadyTime now);

    void enqueue(std::u32string_view text);
    // Fills the playback queue TX_PLAYBACK_AHEAD ahead, idle tones included, when sending
    // AFSK: the caller is about to be held up. Later text waits behind it.
    void fill_ahead();
    // Ends once everything queued has gone out (a macro's <RX>).
    void end_gracefully() { ending_ = true; }
    bool ending() const { return ending_; }
    const std::deque<char32_t> &queue() const { return queue_; }
    const TxRoute &route() const { return route_; }
    // A note from the start that did not stop it (PTT port unavailable, VOX keys instead).
    const std::string &start_note() const { return start_note_; }

    // Ends at once: unsent audio and codes are dropped, PTT is released. A release that fails
    // leaves PTT keyed; the error says so, and release() tries again.
    std::expected<void, std::string> stop();
    std::expected<void, std::string> release();
    bool ptt_keyed() const { return keyed_; }

    // The serial port of the transmission, if it has one.
    const Ptt *port() const { return port_ ? &*port_ : nullptr; }

private:
    Transmission(const TxRoute &route, SteadyTime now);

    bool keyer() const { return port_ && port_->has_fsk(); }
    bool mod_idle() const { return mod_.level == ToneLevel::None && mod_.queue.empty(); }
    // Samples the modulator still owes for what it holds.
    double mod_backlog() const;
    void apply(const TxSignal &signal);
    void send_codes(char32_t c);
    void send_code(std::uint8_t code);
    void pump_audio(std::size_t n, std::vector<float> &block);
    // Fills the playback queue up to `target` samples; `block` holds what was added.
    void top_up(std::size_t target, std::vector<float> &block);
    void pump_fsk(bool diddle);
    // The characters whose end has gone out by `done` (samples, or codes for FSK alone).
    void echo_until(std::uint64_t done, std::u32string &echo);
    std::optional<std::string> check_output(SteadyTime now);

    TxRoute route_;
    SteadyTime started_;
    std::shared_ptr<AudioOutput> output_;
    std::optional<Ptt> port_;
    std::unique_ptr<PttSwitch> ptt_; // may refer to port_, so it goes first
    bool keyed_ = false;
    bool confirmed_ = false; // the transmitter took set(true): tones and codes may go out
    Modulator mod_;
    double level_ = 0.5;
    BaudotEncoder fsk_encoder_;
    std::deque<char32_t> queue_;
    bool ending_ = false;
    bool stopped_ = false;
    std::string start_note_;

    // Echo: each character with the sample (or code) count at which it has gone out.
    std::deque<std::pair<std::uint64_t, char32_t>> unplayed_;
    std::uint64_t generated_ = 0;  // samples made since the start
    std::uint64_t codes_sent_ = 0; // codes handed to the keyer since the start
    std::uint64_t played_base_ = 0;
    std::uint64_t underruns_base_ = 0;
    bool underrun_told_ = false;
    std::uint64_t last_played_ = 0;
    SteadyTime last_progress_;
    std::optional<SteadyTime> drained_at_;
};

} // namespace telvik
