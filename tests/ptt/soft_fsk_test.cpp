/*
 * Checks FSK keyed in software on TxD, RTS or DTR: frame, timing, levels, stopping, and the
 * estimates of what is still to be sent. send_code queues a code, a keying thread waits on the
 * ManualTimer for the edges and sets the line, and SimPort records the calls with that clock's
 * time. In Instant mode the schedule runs through at once with exact times; in Stepped mode the
 * thread stays blocked until the test advances the clock. As the keying runs on another thread, a
 * test waits for a known number of calls or for a blocked waiter before it looks at the record.
 * Dropping the Ptt joins the thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ptt/fsk_keyer.h"
#include "ptt/line_levels.h"
#include "ptt/ptt.h"
#include "ptt_test_support.h"

namespace telvik::test {
namespace {

using Changes = std::vector<std::pair<PortOp, bool>>;
using Mode = ManualTimer::Mode;
constexpr double BAUD = 45.45;
// About 22.002 ms; a character with 1.5 stop bits lasts 7.5 of these, about 165.017 ms.
constexpr double BIT = 1.0 / BAUD;

// Software FSK keys TxD through the break condition, so its edges are recorded as SetBreak.
PortOp op_of(FskWire line) {
    return line == FskWire::TxD   ? PortOp::SetBreak
           : line == FskWire::Rts ? PortOp::SetRts
                                  : PortOp::SetDtr;
}

// The PTT line that leaves `fsk` free.
PttWire ptt_beside(FskWire fsk) {
    // TxD clashes with neither PTT line, so it gets RTS as well.
    return fsk == FskWire::Rts ? PttWire::Dtr : PttWire::Rts;
}

// One rule for the settings window's warning and the transmission's start: the line named,
// and with PTT by command (no PTT line on the port) every FSK line free.
TEST(SoftFsk, RefusesThePttLineWithTheLineNamed) {
    struct Case {
        FskWire fsk;
        std::optional<PttWire> ptt;
        const char *error; // nullptr: accepted
    };
    // A wire is still configured here, but with PTT by command it does not count, so even Both
    // leaves RTS and DTR free for FSK.
    const auto by_command = port_ptt_wire(PttWire::Both, true);
    EXPECT_EQ(by_command, std::nullopt);
    EXPECT_EQ(port_ptt_wire(PttWire::Dtr, false), PttWire::Dtr);
    const Case cases[] = {
        {FskWire::Rts, PttWire::Rts, "la linea RTS non può fare sia PTT che FSK"},
        {FskWire::Rts, PttWire::Both, "la linea RTS non può fare sia PTT che FSK"},
        {FskWire::Rts, PttWire::Dtr, nullptr},
        {FskWire::Dtr, PttWire::Dtr, "la linea DTR non può fare sia PTT che FSK"},
        {FskWire::Dtr, PttWire::Both, "la linea DTR non può fare sia PTT che FSK"},
        {FskWire::Dtr, PttWire::Rts, nullptr},
        {FskWire::TxD, PttWire::Rts, nullptr},
        {FskWire::TxD, PttWire::Dtr, nullptr},
        {FskWire::TxD, PttWire::Both, nullptr},
        {FskWire::Rts, by_command, nullptr},
        {FskWire::Dtr, by_command, nullptr},
        {FskWire::TxD, by_command, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "fsk " << int(c.fsk) << " ptt " << (c.ptt ? int(*c.ptt) : -1));
        // An accepted row has nullptr as its error and line_clash returns nothing; both become an
        // empty text here, so one comparison serves both kinds of row. The start below must refuse
        // with the same words.
        EXPECT_EQ(line_clash(c.ptt, c.fsk).value_or(""), c.error ? c.error : "");
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(c.ptt, false);
        // Opening with a PTT line records its off changes; they must go before an empty record can
        // prove that a refused start did nothing.
        rig.port->clear_calls();
        const auto started = ptt->start_soft_fsk(BAUD, 1.5, c.fsk, false);
        if (c.error) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error(), c.error);
            EXPECT_FALSE(ptt->has_fsk());
            EXPECT_TRUE(rig.port->calls().empty()) << "a refused start touches nothing";
        } else {
            EXPECT_TRUE(started);
            EXPECT_TRUE(ptt->has_fsk());
        }
        rig.drop(ptt);
    }
}

TEST(SoftFsk, KeysTheFrameOfTheLowFiveBitsAtExactTimes) {
    // 10 is R: bits 0..4 are 0 1 0 1 0. Codes above 31 key their low five bits.
    for (const std::uint8_t code : {std::uint8_t{10}, std::uint8_t{42}, std::uint8_t{234}}) {
        // 42 is 32 + 10 and 234 is 224 + 10, so both leave 10 in the low five bits and must give
        // the same frame.
        SCOPED_TRACE(int(code));
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
        ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
        // One start bit, five data bits and 1.5 stop bits make 7.5.
        EXPECT_NEAR(ptt->char_secs(), 7.5 * BIT, 1e-12);
        ptt->send_code(code);
        // Eight calls: the rest at Mark made by the start, then seven edges for start bit, five
        // data bits and stop.
        ASSERT_TRUE(rig.port->wait_for(
            [](const auto &calls) { return count_of(calls, PortOp::SetBreak) == 8; }, 2000ms));
        const auto breaks = calls_of(rig.port->calls(), PortOp::SetBreak);
        // Rest at Mark, then start bit and data as Space (break) or Mark, then the stop.
        const bool expected[] = {false, true, true, false, true, false, true, false};
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(breaks[i].level, expected[i]) << "call " << i;
        // Call 0 is the rest, so edge k is call k + 1. The first edge needs no wait and falls on
        // START; the stop, edge 6, comes about 132.013 ms later. The comparison is exact because
        // the clock moves only by the keyer's own waits.
        for (std::size_t k = 0; k < 7; ++k)
            EXPECT_EQ(breaks[k + 1].at, ManualTimer::START + to_nanos(double(k) * BIT))
                << "edge " << k;
        rig.drop(ptt);
    }
}

// The NaN row matters because every ordered comparison with NaN is false, so a lower limit written
// as a plain `baud < 1` would let it through. It must end up at a rate of 1, like 0 baud.
TEST(SoftFsk, CharactersFollowWithoutGapAndLongStopTimesAreHonoured) {
    struct Case {
        double baud, stop, bit;
    };
    // At 0 baud the rate counts as 1: a 1.5 s stop outlasts the 1 s limit of the end wait.
    for (const Case c : {Case{BAUD, 1.5, BIT}, Case{0.0, 1.5, 1.0}, Case{NAN, 1.5, 1.0}}) {
        SCOPED_TRACE(c.baud);
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
        ASSERT_TRUE(ptt->start_soft_fsk(c.baud, c.stop, FskWire::TxD, false));
        EXPECT_NEAR(ptt->char_secs(), (6 + c.stop) * c.bit, 1e-12);
        ptt->send_code(0);
        ptt->send_code(0);
        ASSERT_TRUE(rig.port->wait_for(
            [](const auto &calls) { return count_of(calls, PortOp::SetBreak) == 15; }, 2000ms));
        const auto breaks = calls_of(rig.port->calls(), PortOp::SetBreak);
        // With seven calls per character after the initial rest, call 1 is the first start bit and
        // call 8 the second, hence 15 calls in all. At a rate of 1 the two are 7.5 s apart.
        EXPECT_EQ(breaks[2].at - breaks[1].at, to_nanos(c.bit));
        EXPECT_EQ(breaks[8].at - breaks[1].at, to_nanos((6 + c.stop) * c.bit));
        rig.drop(ptt);
    }
}

TEST(SoftFsk, LateWakeUpsDoNotAddUpAndAGapRestartsTheSchedule) {
    // Every wait returns 40 us late: each edge is that late, never more.
    constexpr auto late = 40us;
    SimRig rig(Mode::Instant, late);
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
    for (int i = 0; i < 10; ++i)
        ptt->send_code(0);
    ASSERT_TRUE(rig.port->wait_for(
        [](const auto &calls) { return count_of(calls, PortOp::SetBreak) == 71; }, 2000ms));
    // The 71st call only begins the last stop. The keyer must finish that character too, or the
    // pause below would start in the middle of it.
    for (int i = 0; i < 2000 && ptt->pending() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    // Character 0 is left out because it starts without a wait and so is not late. Character 9
    // must start nine character times after START plus a single 40 us; a schedule counted from
    // actual wake-ups would have gathered the lateness of the waits before it. The character time
    // is converted to nanoseconds before it is multiplied, so the keyer has to step by that same
    // converted length.
    auto breaks = calls_of(rig.port->calls(), PortOp::SetBreak);
    for (std::size_t c = 1; c < 10; ++c)
        EXPECT_EQ(breaks[1 + 7 * c].at, ManualTimer::START + to_nanos(7.5 * BIT) * c + late)
            << "start of character " << c;

    // After a pause the next character starts when its code comes, not at the stale schedule.
    rig.timer->advance(1s);
    // Read after the advance, as this is the moment at which the idle keyer gets its next code.
    const SteadyTime resumed = rig.timer->now();
    ptt->send_code(0);
    ASSERT_TRUE(rig.port->wait_for(
        [](const auto &calls) { return count_of(calls, PortOp::SetBreak) == 78; }, 2000ms));
    breaks = calls_of(rig.port->calls(), PortOp::SetBreak);
    // Call 71 is the start bit of the eleventh character. It is due at once, so it carries no
    // lateness; the next edge follows a wait and is 40 us late again.
    EXPECT_EQ(breaks[71].at, resumed);
    EXPECT_EQ(breaks[72].at, resumed + to_nanos(BIT) + late);
    rig.drop(ptt);
}

// `mark_asserted` is the level of the line at Mark, and Space is its opposite. On TxD asserted
// means break on, so plain polarity has Mark without a break.
struct LevelCase {
    FskWire line;
    bool invert;
    bool mark_asserted;
};

TEST(SoftFsk, MarkAndSpaceLevelsPerLineAndPolarity) {
    const LevelCase cases[] = {
        {FskWire::TxD, false, false}, {FskWire::TxD, true, true},   {FskWire::Rts, false, false},
        {FskWire::Rts, true, true},   {FskWire::Dtr, false, false}, {FskWire::Dtr, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << int(c.line) << " invert " << c.invert);
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(ptt_beside(c.line), false);
        // Removes the PTT change made by the open. PTT is not keyed in this test, so what
        // line_changes returns below is the FSK line alone and can be compared whole.
        rig.port->clear_calls();
        ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, c.line, c.invert));
        ptt->send_code(1); // start Space, bit 0 Mark, four Space, stop Mark
        const PortOp op = op_of(c.line);
        ASSERT_TRUE(rig.port->wait_for([op](const auto &calls) { return count_of(calls, op) == 8; },
                                       2000ms));
        const bool m = c.mark_asserted, s = !m;
        EXPECT_EQ(
            line_changes(rig.port->calls()),
            (Changes{{op, m}, {op, s}, {op, m}, {op, s}, {op, s}, {op, s}, {op, s}, {op, m}}));
        // Joins the keying thread, so the record read next is complete and ends with Close.
        rig.drop(ptt);
        // As the port was closed (a hang-up may drop RTS and DTR after that).
        const auto calls = rig.port->calls();
        ASSERT_EQ(calls.back().op, PortOp::Close);
        const bool rest = calls_of(calls, op).back().level;
        EXPECT_EQ(rest, m) << "the line rests at Mark after the keyer's end";
    }
}

// The abort comes while the line is at Space: bit 0 of code 10 is 0. The keyer must return it to
// Mark itself, since the remaining edges, which would have done so, are not keyed.
TEST(SoftFsk, AbortInsideACharacterKeysNothingMoreAndRestsAtMark) {
    SimRig rig(Mode::Stepped);
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
    ptt->set(true);
    ptt->send_code(10);
    ptt->send_code(10);
    ASSERT_TRUE(rig.timer->wait_for_waiter()); // start bit keyed, waiting for bit 0
    rig.timer->advance(to_nanos(BIT));
    // The third call (rest, start bit, bit 0) shows that the thread has left its first wait.
    // Without this check the next wait_for_waiter could still see the old wait and return too
    // early.
    ASSERT_TRUE(rig.port->wait_for(
        [](const auto &calls) { return count_of(calls, PortOp::SetBreak) == 3; }, 2000ms));
    ASSERT_TRUE(rig.timer->wait_for_waiter()); // bit 0 keyed, waiting for bit 1

    ptt->abort();
    ptt->send_code(10); // after a stop codes are taken and discarded
    // Both queued codes and the late one are counted down without keying.
    rig.timer->advance(1s);
    // The count falls on the keying thread with no signal to the test, so it is polled in real
    // time, with a bound that lets a stuck keyer fail the test instead of hanging it.
    for (int i = 0; i < 2000 && ptt->pending() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ptt->pending(), 0u);
    const auto breaks = calls_of(rig.port->calls(), PortOp::SetBreak);
    // Rest, start bit, bit 0 and the Mark of the abort; a fifth call would mean that something was
    // keyed after the stop.
    ASSERT_EQ(breaks.size(), 4u);
    EXPECT_FALSE(breaks.back().level) << "cut short at Mark, not left at Space";
    EXPECT_TRUE(rig.port->levels().rts) << "abort does not touch PTT";

    ptt->set(false);
    rig.drop(ptt);
    EXPECT_EQ(rig.port->levels(), (LineLevels{.rts = false, .dtr = false, .brk = false}));
}

// The clock never moves here, so the thread sits in a wait that would not end by itself. The drop
// must interrupt it through the stop flag, or the join would hang.
TEST(SoftFsk, DropWithCodesQueuedKeysNoneAndLeavesPttOffAndTheLineAtMark) {
    for (const auto &c :
         {LevelCase{FskWire::TxD, false, false}, LevelCase{FskWire::TxD, true, true},
          LevelCase{FskWire::Rts, true, true}, LevelCase{FskWire::Dtr, false, false}}) {
        // Both polarities are needed because only plain PTT asks for a hang-up on close, which
        // changes where RTS and DTR end.
        for (const bool ptt_invert : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "line " << int(c.line) << " invert " << c.invert
                                              << " ptt invert " << ptt_invert);
            SimRig rig(Mode::Stepped);
            const PttWire ptt_line = ptt_beside(c.line);
            std::optional<Ptt> ptt = rig.open(ptt_line, ptt_invert);
            ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, c.line, c.invert));
            ptt->set(true);
            for (int i = 0; i < 5; ++i)
                ptt->send_code(0);
            ASSERT_TRUE(rig.timer->wait_for_waiter()); // inside the first character
            // The thread is blocked and the clock stands still, so no call can slip in between
            // this count and the drop.
            const std::size_t before = rig.port->calls().size();
            rig.drop(ptt);

            const auto calls = rig.port->calls();
            const PortOp op = op_of(c.line);
            // The drop also records the release of PTT on its own line; those calls are passed
            // over by the test on `op`.
            for (std::size_t i = before; i < calls.size(); ++i) {
                if (calls[i].op == op) {
                    EXPECT_EQ(calls[i].level, c.mark_asserted) << "only Mark after the drop";
                }
            }
            EXPECT_EQ(calls.back().op, PortOp::Close);
            // The keying thread had announced its end by the time the drop returned.
            EXPECT_EQ(rig.timer->ended(), 1);
            const auto levels = rig.port->levels();
            const bool ptt_level = ptt_line == PttWire::Rts ? levels.rts : levels.dtr;
            EXPECT_EQ(ptt_level, ptt_asserted(false, ptt_invert)) << "PTT off";
            const bool fsk_level = c.line == FskWire::TxD   ? levels.brk
                                   : c.line == FskWire::Rts ? levels.rts
                                                            : levels.dtr;
            // A hang-up on close drops RTS and DTR whatever FSK rested at.
            const bool hung_up = c.line != FskWire::TxD && !ptt_invert;
            // Inverted FSK on RTS beside plain PTT on DTR rests at true, but the hang-up takes it
            // to false. TxD keeps its break level, as the hang-up does not act on it.
            EXPECT_EQ(fsk_level, c.mark_asserted && !hung_up) << "FSK at Mark";
        }
    }
}

TEST(FskStart, AThreadThatCannotStartFailsTheStartAndLeavesNoFeed) {
    SimRig rig;
    PttEnv env;
    // Returns an error without running the function it is given, as when the system has no thread
    // to spare.
    env.spawn = [](std::function<void()>) -> std::expected<std::thread, std::string> {
        return std::unexpected(std::string("Resource temporarily unavailable"));
    };
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false, env);
    const auto soft = ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false);
    ASSERT_FALSE(soft);
    EXPECT_EQ(soft.error(),
              "impossibile avviare la manipolazione FSK: Resource temporarily unavailable");
    // The same error again, not a refusal as a second start, shows that the failed first attempt
    // left the Ptt free to try another method.
    const auto uart = ptt->start_fsk(BAUD);
    ASSERT_FALSE(uart);
    EXPECT_EQ(uart.error(), soft.error());
    EXPECT_FALSE(ptt->has_fsk());
    // After a failed start the Ptt behaves as one that never had a feed: the code is discarded and
    // nothing remains to wait for.
    ptt->send_code(31);
    EXPECT_EQ(ptt->pending(), 0u);
    EXPECT_TRUE(ptt->drained());
    EXPECT_EQ(rig.port->open_handles(), 1) << "the unstarted keyer holds no share of the port";
    rig.drop(ptt);
    EXPECT_FALSE(rig.port->levels().rts);
}

// A Ptt takes one keyer for its lifetime here, and the first blocks both methods, not just a
// repeat of its own.
TEST(FskStart, ASecondStartIsRefused) {
    SimRig rig;
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
    EXPECT_FALSE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
    EXPECT_FALSE(ptt->start_fsk(BAUD));
    rig.drop(ptt);
}

TEST(FskEstimates, PendingCountsTheCharacterOnTheAirAndDrainedWaitsTheMargin) {
    SimRig rig(Mode::Stepped);
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_soft_fsk(BAUD, 1.5, FskWire::TxD, false));
    // The busy_until checks are exact, so the expected times are built from the same converted
    // character length.
    const auto char_time = to_nanos(ptt->char_secs());
    EXPECT_EQ(ptt->pending(), 0u);
    EXPECT_FALSE(ptt->drained()) << "busy_until starts at now";

    ptt->send_code(31);
    EXPECT_EQ(ptt->pending(), 1u);
    EXPECT_FALSE(ptt->drained());
    EXPECT_EQ(ptt->busy_until(), ManualTimer::START + char_time);

    ASSERT_TRUE(rig.timer->wait_for_waiter()); // the keyer is inside the character
    // One step passes all the edges left in the character, and the keyer catches up without
    // further advances. `pending` falls to 0 only when the whole character, stop included, is
    // over.
    rig.timer->advance(char_time);
    for (int i = 0; i < 2000 && ptt->pending() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ptt->pending(), 0u);
    EXPECT_FALSE(ptt->drained());
    // The two steps meet the limit exactly: one nanosecond before busy_until + DRAIN_MARGIN the
    // feed is not drained, and on that instant it is.
    rig.timer->advance(DRAIN_MARGIN - 1ns);
    EXPECT_FALSE(ptt->drained());
    rig.timer->advance(1ns);
    EXPECT_TRUE(ptt->drained());

    // On an idle feed three codes in a row reach three characters ahead.
    rig.timer->advance(1s);
    const SteadyTime now = rig.timer->now();
    for (int i = 0; i < 3; ++i)
        ptt->send_code(31);
    // The old busy_until lies in the past, so the estimate starts from now: three characters come
    // to about 495 ms ahead. Adding to the stale value would give a time that is too early.
    EXPECT_EQ(ptt->busy_until(), now + 3 * char_time);
    EXPECT_EQ(ptt->pending(), 3u);
    rig.timer->advance(char_time + char_time / 2);
    // After one and a half characters at most one can be finished. The thread may not have caught
    // up yet, so 3 is allowed as well as 2.
    EXPECT_GE(ptt->pending(), 2u);
    rig.drop(ptt);
}

} // namespace
} // namespace telvik::test
