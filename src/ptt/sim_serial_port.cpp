/*
 * Simulates a serial device in memory, so that code driving a port can be run and its behaviour
 * checked afterwards. The device holds the line levels, configuration, scripted failures and call
 * log, and its handles share them all. A handle operation first consults the script and changes
 * state under the device's mutex, releases it, and then logs the call, which wakes waiting
 * threads. Operations with no simulated effect, such as purging, are only logged. Closing reverses
 * the order: it is logged before the handle count drops.
 */
#include "ptt/sim_serial_port.h"

namespace telvik {
namespace {

// The time stays unset here because record() stamps it. Fields that `fill` leaves alone keep their
// defaults, so `ok` reads true for operations that cannot fail.
PortCall call_of(PortOp op, const std::function<void(PortCall &)> &fill = {}) {
    PortCall call;
    call.op = op;
    if (fill)
        fill(call);
    return call;
}

} // namespace

// record() calls the clock with mutex_ held, so a clock that calls back into this device would
// deadlock.
SimPort::SimPort(Clock clock) : clock_(std::move(clock)) {}

// The text applies to every later open until it is replaced or reset with nullopt; handles already
// open are unaffected.
void SimPort::fail_open(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    open_error_ = std::move(error);
}

// set_config() runs the predicate under mutex_, so it must not call this object's methods. An
// empty function accepts every configuration.
void SimPort::accept_config(std::function<bool(const LineConfig &)> accept) {
    std::lock_guard lock(mutex_);
    accept_ = std::move(accept);
}

void SimPort::fail_config_read(bool fail) {
    std::lock_guard lock(mutex_);
    fail_config_read_ = fail;
}

void SimPort::fail_status(bool fail) {
    std::lock_guard lock(mutex_);
    fail_status_ = fail;
}

void SimPort::fail_lines(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    line_error_ = std::move(error);
}

// Takes effect at the next successful transmit_char(); a countdown already running is not changed.
void SimPort::waiting_reads(int reads) {
    std::lock_guard lock(mutex_);
    waiting_reads_ = reads;
}

void SimPort::preset_levels(LineLevels levels) {
    std::lock_guard lock(mutex_);
    levels_ = levels;
}

std::vector<PortCall> SimPort::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void SimPort::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

LineLevels SimPort::levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
}

LineConfig SimPort::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

ClosePolicy SimPort::close_policy() const {
    std::lock_guard lock(mutex_);
    return close_policy_;
}

int SimPort::open_handles() const {
    std::lock_guard lock(mutex_);
    return open_handles_;
}

// `done` is tested before the first wait, so calls already logged count. It runs with mutex_ held
// and must judge by the vector it is given, since calling calls() from it would deadlock.
bool SimPort::wait_for(const std::function<bool(const std::vector<PortCall> &)> &done,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(calls_); });
}

// Returns true at once on a device that was never opened, as the count starts at 0.
bool SimPort::wait_closed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return open_handles_ == 0; });
}

std::expected<std::shared_ptr<SerialPort>, std::string> SimPort::open(const std::string &path) {
    {
        std::lock_guard lock(mutex_);
        // A refused open is neither counted nor logged.
        if (open_error_)
            return std::unexpected(*open_error_);
        ++open_handles_;
    }
    record(call_of(PortOp::Open, [&](PortCall &c) { c.path = path; }));
    // The handle shares ownership of the device, which therefore outlives it; its destructor
    // undoes the increment above.
    return std::make_shared<SimSerialPort>(shared_from_this());
}

// Callers hold mutex_ only around state changes, never across record().
void SimPort::record(PortCall call) {
    {
        std::lock_guard lock(mutex_);
        // Stamping and appending under one lock keeps entries from different threads in the order
        // their times were taken.
        call.at = clock_();
        calls_.push_back(std::move(call));
    }
    changed_.notify_all();
}

SimSerialPort::SimSerialPort(std::shared_ptr<SimPort> device) : device_(std::move(device)) {}

SimSerialPort::~SimSerialPort() {
    // Recorded before the count drops, so that a waiter woken by the close sees it.
    device_->record(call_of(PortOp::Close));
    {
        std::lock_guard lock(device_->mutex_);
        // With two handles open, the first close takes the count from 2 to 1 and leaves the lines
        // alone; the second reaches 0 and applies hang_up. The break level is kept either way.
        if (--device_->open_handles_ == 0) {
            if (device_->close_policy_.hang_up)
                device_->levels_.rts = device_->levels_.dtr = false;
        }
    }
    // wait_closed() depends on the count, which changed after record() had notified; without this
    // second wake-up it could sleep until its time-out.
    device_->changed_.notify_all();
}

void SimSerialPort::set_close_policy(const ClosePolicy &policy) {
    {
        std::lock_guard lock(device_->mutex_);
        device_->close_policy_ = policy;
    }
    device_->record(call_of(PortOp::SetClosePolicy, [&](PortCall &c) { c.policy = policy; }));
}

std::expected<void, std::string> SimSerialPort::set_line(PortOp op, bool LineLevels::*field,
                                                         bool level) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(device_->mutex_);
        error = device_->line_error_;
        if (!error)
            device_->levels_.*field = level;
    }
    // Failed calls are logged too, with the level asked for and `ok` false.
    device_->record(call_of(op, [&](PortCall &c) {
        c.level = level;
        c.ok = !error;
    }));
    if (error)
        return std::unexpected(*error);
    return {};
}

std::expected<void, std::string> SimSerialPort::set_rts(bool asserted) {
    return set_line(PortOp::SetRts, &LineLevels::rts, asserted);
}

std::expected<void, std::string> SimSerialPort::set_dtr(bool asserted) {
    return set_line(PortOp::SetDtr, &LineLevels::dtr, asserted);
}

std::expected<void, std::string> SimSerialPort::set_break(bool on) {
    return set_line(PortOp::SetBreak, &LineLevels::brk, on);
}

void SimSerialPort::purge(PurgeFlags what) {
    device_->record(call_of(PortOp::Purge, [&](PortCall &c) { c.purge = what; }));
}

void SimSerialPort::set_queues(std::uint32_t input, std::uint32_t output) {
    device_->record(call_of(PortOp::SetQueues, [&](PortCall &c) {
        c.input = input;
        c.output = output;
    }));
}

void SimSerialPort::set_timeouts(const CommTimeouts &timeouts) {
    device_->record(call_of(PortOp::SetTimeouts, [&](PortCall &c) { c.timeouts = timeouts; }));
}

std::optional<LineConfig> SimSerialPort::config() {
    std::optional<LineConfig> result;
    {
        std::lock_guard lock(device_->mutex_);
        if (!device_->fail_config_read_)
            result = device_->config_;
    }
    device_->record(call_of(PortOp::GetConfig, [&](PortCall &c) { c.ok = result.has_value(); }));
    return result;
}

bool SimSerialPort::set_config(const LineConfig &config) {
    bool ok = false;
    {
        std::lock_guard lock(device_->mutex_);
        // A refusal leaves both configuration and levels as they were.
        ok = !device_->accept_ || device_->accept_(config);
        if (ok) {
            // Like a real port: applying the configuration drives the lines it controls.
            device_->config_ = config;
            // Handshake keeps the present level. A default LineConfig has both controls at Enable,
            // so applying it raises RTS and DTR.
            if (config.rts_control != LineControl::Handshake)
                device_->levels_.rts = config.rts_control == LineControl::Enable;
            if (config.dtr_control != LineControl::Handshake)
                device_->levels_.dtr = config.dtr_control == LineControl::Enable;
        }
    }
    device_->record(call_of(PortOp::SetConfig, [&](PortCall &c) {
        c.config = config;
        c.ok = ok;
    }));
    return ok;
}

std::expected<void, std::string> SimSerialPort::transmit_char(std::uint8_t code) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(device_->mutex_);
        error = device_->line_error_;
        // Restarts the countdown instead of adding to it. With waiting_reads_ at 2, the next two
        // successful status() calls report the character as waiting and the third does not.
        if (!error)
            device_->waiting_left_ = device_->waiting_reads_;
    }
    device_->record(call_of(PortOp::TransmitChar, [&](PortCall &c) {
        c.value = code;
        c.ok = !error;
    }));
    if (error)
        return std::unexpected(*error);
    return {};
}

std::optional<PortStatus> SimSerialPort::status() {
    std::optional<PortStatus> result;
    {
        std::lock_guard lock(device_->mutex_);
        // A failed read returns nothing and does not use up a step of the countdown.
        if (!device_->fail_status_) {
            result = PortStatus{.char_waiting = device_->waiting_left_ > 0};
            if (device_->waiting_left_ > 0)
                --device_->waiting_left_;
        }
    }
    device_->record(call_of(PortOp::Status, [&](PortCall &c) { c.ok = result.has_value(); }));
    return result;
}

// Each call of the opener makes a new handle on the same device, whatever the path; the path is
// only logged.
SerialOpener sim_opener(std::shared_ptr<SimPort> device) {
    return [device = std::move(device)](const std::string &path) { return device->open(path); };
}

} // namespace telvik
