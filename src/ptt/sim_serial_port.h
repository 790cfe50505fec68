#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ptt/keyer_timer.h"
#include "ptt/serial_port.h"

namespace telvik {

enum class PortOp : std::uint8_t {
    Open,
    SetRts,
    SetDtr,
    SetBreak,
    Purge,
    SetQueues,
    SetTimeouts,
    GetConfig,
    SetConfig,
    TransmitChar,
    Status,
    SetClosePolicy,
    Close,
};

// One call made on a simulated port, with the moment it was made. Only the fields of its
// operation are filled in.
struct PortCall {
    PortOp op = PortOp::Open;
    SteadyTime at{};
    bool level = false;       // SetRts, SetDtr, SetBreak: asserted / break on
    std::uint8_t value = 0;   // TransmitChar
    std::uint32_t input = 0;  // SetQueues
    std::uint32_t output = 0; // SetQueues
    PurgeFlags purge{};       // Purge
    CommTimeouts timeouts{};  // SetTimeouts
    LineConfig config{};      // SetConfig (what was asked)
    bool ok =
        true; // GetConfig, SetConfig, Status, line calls, TransmitChar: what the port answered
    std::string path;     // Open
    ClosePolicy policy{}; // SetClosePolicy
    bool operator==(const PortCall &) const = default;
};

struct LineLevels {
    bool rts = false;
    bool dtr = false;
    bool brk = false;
    bool operator==(const LineLevels &) const = default;
};

// A simulated serial device. Like a tty, it drops RTS and DTR when its last handle closes
// under a close policy with hang-up. It keeps its line levels and configuration across opens,
// records every call of every handle opened on it, and can be scripted to refuse an open, refuse
// configurations, fail reads, or report a transmitted character as still waiting. Safe to use
// from several threads.
class SimPort : public std::enable_shared_from_this<SimPort> {
public:
    using Clock = std::function<SteadyTime()>;
    explicit SimPort(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // What the device does; may be changed at any time.
    void fail_open(std::optional<std::string> error);
    void accept_config(std::function<bool(const LineConfig &)> accept);
    void fail_config_read(bool fail);
    void fail_status(bool fail);
    // While set, RTS, DTR and break calls fail with this text and leave the levels alone, as on
    // a pseudo-terminal; transmitted characters fail with it too (an adapter pulled out).
    void fail_lines(std::optional<std::string> error);
    // After each transmitted character, this many status reads report it as waiting.
    void waiting_reads(int reads);
    // Levels as they were before anyone opened the device; not recorded as calls.
    void preset_levels(LineLevels levels);

    std::vector<PortCall> calls() const;
    void clear_calls();
    LineLevels levels() const;
    LineConfig config() const;
    int open_handles() const;
    // The policy last set by a handle (the default before any).
    ClosePolicy close_policy() const;
    // Waits until `done` holds for the calls so far, or the time-out passes; says which.
    bool wait_for(const std::function<bool(const std::vector<PortCall> &)> &done,
                  std::chrono::milliseconds timeout) const;
    // Waits until every handle has been closed (the last holder let go).
    bool wait_closed(std::chrono::milliseconds timeout) const;

    // Opens a new handle on this device (fails with the scripted error text, if any). The
    // device must be held by a shared_ptr.
    std::expected<std::shared_ptr<SerialPort>, std::string> open(const std::string &path);

private:
    friend class SimSerialPort;
    void record(PortCall call);

    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<PortCall> calls_;
    LineLevels levels_;
    LineConfig config_;
    int open_handles_ = 0;
    ClosePolicy close_policy_;
    int waiting_left_ = 0;
    std::optional<std::string> open_error_;
    std::function<bool(const LineConfig &)> accept_;
    bool fail_config_read_ = false;
    bool fail_status_ = false;
    std::optional<std::string> line_error_;
    int waiting_reads_ = 0;
};

// An open handle on a SimPort; closing it (destruction) is recorded too.
class SimSerialPort final : public SerialPort {
public:
    explicit SimSerialPort(std::shared_ptr<SimPort> device);
    ~SimSerialPort() override;
    SimSerialPort(const SimSerialPort &) = delete;
    SimSerialPort &operator=(const SimSerialPort &) = delete;

    std::expected<void, std::string> set_rts(bool asserted) override;
    std::expected<void, std::string> set_dtr(bool asserted) override;
    std::expected<void, std::string> set_break(bool on) override;
    void purge(PurgeFlags what) override;
    void set_queues(std::uint32_t input, std::uint32_t output) override;
    void set_timeouts(const CommTimeouts &timeouts) override;
    std::optional<LineConfig> config() override;
    bool set_config(const LineConfig &config) override;
    std::expected<void, std::string> transmit_char(std::uint8_t c) override;
    std::optional<PortStatus> status() override;
    void set_close_policy(const ClosePolicy &policy) override;

private:
    std::expected<void, std::string> set_line(PortOp op, bool LineLevels::*field, bool level);

    std::shared_ptr<SimPort> device_;
};

// An opener for Ptt::open that opens handles on `device`.
SerialOpener sim_opener(std::shared_ptr<SimPort> device);

} // namespace telvik
