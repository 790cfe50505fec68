#include "ptt/fsk_keyer.h"

#include <cmath>

#include "ptt/line_levels.h"

namespace telvik {

using namespace std::chrono_literals;
using Precision = KeyerTimer::Precision;

std::array<KeyElement, 7> char_frame(std::uint8_t code, double stop_bits) {
    std::array<KeyElement, 7> frame{};
    frame[0] = {false, 1.0};
    for (int bit = 0; bit < 5; ++bit)
        frame[1 + bit] = {((code >> bit) & 1) != 0, 1.0};
    frame[6] = {true, stop_bits};
    return frame;
}

std::chrono::nanoseconds to_nanos(double seconds) {
    return std::chrono::nanoseconds(std::llround(seconds * 1e9));
}

std::uint32_t uart_baud(double baud) {
    if (std::isnan(baud))
        return 1;
    const double b = std::round(baud);
    if (b < 1.0)
        return 1;
    if (b > 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(b);
}

void run_soft_keyer(SoftKeyerJob job) {
    const std::shared_ptr<FskShared> shared = std::move(job.shared);
    std::shared_ptr<SerialPort> port = std::move(job.port);
    const std::shared_ptr<KeyerTimer> timer = std::move(job.timer);
    auto &stop = shared->stop;
    auto mark = [&](bool level_mark) {
        if (!apply_fsk(*port, job.line, level_mark, job.invert))
            shared->line_failed = true;
    };

    timer->thread_started();
    mark(true);

    // Edge times are offsets from the start of the character, each computed from exact
    // durations, so a late edge never shifts the ones after it.
    const auto bit = job.bit_secs;
    const auto restart_after = to_nanos(bit / 8);
    SteadyTime t = timer->now();
    while (const auto code = shared->channel.take()) {
        if (stop) {
            --shared->queued;
            continue;
        }
        // t is the end of the previous character. Finding it a moment in the past is the
        // normal case of back-to-back characters (the end wait returns just after t) and must
        // not push the schedule back each time; only a real gap or a late wake-up restarts it.
        if (timer->now() - t > restart_after)
            t = timer->now();
        const SteadyTime start = t;
        const auto frame = char_frame(*code, job.stop_bits);
        double offset_bits = 0.0;
        bool cut = false;
        for (const KeyElement &element : frame) {
            const SteadyTime edge = start + to_nanos(offset_bits * bit);
            if (stop || !timer->wait_until(edge, stop, Precision::Edge) || stop) {
                cut = true;
                break;
            }
            mark(element.mark);
            offset_bits += element.bits;
        }
        t = start + to_nanos(offset_bits * bit);
        if (cut) {
            // Keying was stopped inside the character: rest at Mark rather than hold a Space.
            mark(true);
        } else {
            const SteadyTime limit = timer->now() + 1s;
            timer->wait_until(t < limit ? t : limit, stop, Precision::Edge);
        }
        --shared->queued;
    }

    mark(true);
    timer->thread_ending();
    shared->channel.receiver_gone();
    port.reset();
}

void run_uart_keyer(UartKeyerJob job) {
    const std::shared_ptr<FskShared> shared = std::move(job.shared);
    std::shared_ptr<SerialPort> port = std::move(job.port);
    const std::shared_ptr<KeyerTimer> timer = std::move(job.timer);
    auto &stop = shared->stop;
    const auto char_time = to_nanos(job.char_secs);

    timer->thread_started();
    std::optional<SteadyTime> last_sent;
    while (const auto code = shared->channel.take()) {
        if (!stop) {
            for (int attempt = 0; attempt < 2000; ++attempt) {
                const auto status = port->status();
                if (!status || !status->char_waiting || stop)
                    break;
                timer->wait_until(timer->now() + 1ms, stop, Precision::Coarse);
            }
            if (last_sent) {
                const SteadyTime due = *last_sent + char_time;
                if (due > timer->now())
                    timer->wait_until(due, stop, Precision::Coarse);
            }
            if (!stop) {
                // A character the port did not take is garbled copy: the transmission ends.
                if (!port->transmit_char(*code & 0x1F))
                    shared->line_failed = true;
                last_sent = timer->now();
            }
        }
        --shared->queued;
    }
    timer->thread_ending();
    shared->channel.receiver_gone();
    port.reset();
}

} // namespace telvik
