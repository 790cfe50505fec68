/*
 * Runs the real keyer timer against the steady clock, first by itself and then driving a keying
 * thread on a simulated port. Bounds are loose, since a busy machine can delay a wake-up but must
 * not cause an early one.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ptt/ptt.h"
#include "ptt/sim_serial_port.h"
#include "ptt_test_support.h"

namespace telvik::test {
namespace {

TEST(PreciseKeyerTimer, WaitsAtLeastUntilTheMomentAndGivesUpOnStop) {
    const auto timer = precise_keyer_timer(false);
    std::atomic<bool> stop{false};
    for (const auto precision : {KeyerTimer::Precision::Coarse, KeyerTimer::Precision::Edge}) {
        const SteadyTime t = timer->now() + 4ms;
        EXPECT_TRUE(timer->wait_until(t, stop, precision));
        EXPECT_GE(timer->now(), t);
    }
    stop = true;
    EXPECT_FALSE(timer->wait_until(timer->now() + 10s, stop, KeyerTimer::Precision::Edge));
    // A moment already past counts as reached even with stop set, so the time is checked before
    // the stop flag.
    EXPECT_TRUE(timer->wait_until(timer->now() - 1ms, stop, KeyerTimer::Precision::Edge));
}

TEST(PreciseKeyerTimer, KeysARealThreadAndEndsItOnDrop) {
    // 300 baud keeps the character at 25 ms; the thread asks for real-time scheduling.
    auto port = std::make_shared<SimPort>();
    std::optional<Ptt> ptt = *Ptt::open("ttyS0", PttWire::Dtr, false, sim_opener(port));
    ASSERT_TRUE(ptt->start_soft_fsk(300.0, 1.5, FskWire::Rts, false));
    ptt->send_code(10);
    ptt->send_code(10);
    ASSERT_TRUE(port->wait_for(
        [](const auto &calls) { return count_of(calls, PortOp::SetRts) == 15; }, 2000ms));
    const auto rts = calls_of(port->calls(), PortOp::SetRts);
    const bool expected[] = {false, true, true, false, true, false, true, false};
    // Code 10 is 01010, sent low bit first with Space as true: idle false, start true, data true
    // false true false true, stop false. The second character has no idle call, so call 8 maps to
    // entry 1.
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(rts[i].level, expected[i < 8 ? i : i - 7]) << "call " << i;
    for (std::size_t i = 1; i < 15; ++i)
        EXPECT_GE(rts[i].at, rts[i - 1].at);
    EXPECT_GE(rts[8].at - rts[1].at, 12ms) << "the second character waits for the first";
    ptt.reset();
    ASSERT_TRUE(port->wait_closed(2000ms));
    EXPECT_FALSE(port->levels().rts);
    EXPECT_FALSE(port->levels().dtr);
}

} // namespace
} // namespace telvik::test
