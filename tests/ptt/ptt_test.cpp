/*
 * Checks on a simulated port what opening, keying, aborting, moving and dropping a Ptt do to RTS
 * and DTR, and which close policy the port is given. A SimRig supplies port and clock; SimPort
 * records calls in order, and the tests compare that record, or the final levels, with what is
 * expected. The record grows until clear_calls, so a test clears it before a step that it wants to
 * see alone. Levels are those of the line itself: with inverted polarity, true means PTT off.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ptt/line_levels.h"
#include "ptt/ptt.h"
#include "ptt_test_support.h"

namespace telvik::test {
namespace {

using Changes = std::vector<std::pair<PortOp, bool>>;
constexpr auto RTS = PortOp::SetRts, DTR = PortOp::SetDtr;

// The lists hold calls in order with line levels, so inverted RTS expects {RTS, false} for on.
// With Both, RTS comes before DTR, and comparing whole vectors makes that order, and the absence
// of extra calls, part of the check.
struct PttCase {
    PttWire line;
    bool invert;
    Changes on, off;
};

TEST(PttSet, DrivesTheChosenLinesAtTheLevelOfThePolarity) {
    const PttCase cases[] = {
        {PttWire::Rts, false, {{RTS, true}}, {{RTS, false}}},
        {PttWire::Rts, true, {{RTS, false}}, {{RTS, true}}},
        {PttWire::Dtr, false, {{DTR, true}}, {{DTR, false}}},
        {PttWire::Dtr, true, {{DTR, false}}, {{DTR, true}}},
        {PttWire::Both, false, {{RTS, true}, {DTR, true}}, {{RTS, false}, {DTR, false}}},
        {PttWire::Both, true, {{RTS, false}, {DTR, false}}, {{RTS, true}, {DTR, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << int(c.line) << " invert " << c.invert);
        SimRig rig;
        auto ptt = rig.open(c.line, c.invert);
        EXPECT_EQ(line_changes(rig.port->calls()), c.off) << "open must switch PTT off";
        // Without this the off changes recorded by the open would be compared together with those
        // of set(true).
        rig.port->clear_calls();
        ptt.set(true);
        EXPECT_EQ(line_changes(rig.port->calls()), c.on);
        rig.port->clear_calls();
        ptt.set(false);
        EXPECT_EQ(line_changes(rig.port->calls()), c.off);
    }
}

// The lines start high, so this fails if open only assumes PTT is off instead of writing the off
// level.
TEST(PttOpen, SwitchesOffLinesThatWereAssertedBeforehand) {
    SimRig rig;
    rig.port->preset_levels({.rts = true, .dtr = true});
    auto ptt = rig.open(PttWire::Both, false);
    EXPECT_EQ(rig.port->levels(), (LineLevels{.rts = false, .dtr = false}));
}

// A bare name gets /dev/ in front once the blanks are gone, while a name that is already a path
// keeps its own. Errors quote the name exactly as it was given, blanks included.
TEST(PttOpen, OpensTheTrimmedNameAndReportsTheUntrimmedOne) {
    auto port = std::make_shared<SimPort>();
    auto ptt = Ptt::open(" ttyUSB3 \t", PttWire::Rts, false, sim_opener(port));
    ASSERT_TRUE(ptt);
    EXPECT_EQ(port->calls().front().path, "/dev/ttyUSB3");
    // The right side runs before the assignment, so the new open is recorded while the old Ptt
    // still holds the port, and the old one's release comes after it. That is why the last Open
    // call is looked up, not the first or last call of the record.
    ptt = Ptt::open(" /dev/serial/by-id/usb-x ", PttWire::Rts, false, sim_opener(port));
    ASSERT_TRUE(ptt);
    EXPECT_EQ(calls_of(port->calls(), PortOp::Open).back().path, "/dev/serial/by-id/usb-x");

    auto missing = std::make_shared<SimPort>();
    missing->fail_open("No such file or directory");
    const auto failed = Ptt::open(" COM3 ", PttWire::Rts, false, sim_opener(missing));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), " COM3 : No such file or directory");
    // A failed open is not recorded itself, so an empty record shows that no line call was tried
    // either.
    EXPECT_TRUE(missing->calls().empty());
}

// With no keyer running, abort comes down to one purge of the output. PTT stays on, so a caller
// that wants to leave the air must still call set(false) or drop the Ptt.
TEST(PttAbort, PurgesOutputWithoutFskAndLeavesPtt) {
    SimRig rig;
    auto ptt = rig.open(PttWire::Rts, false);
    ptt.set(true);
    rig.port->clear_calls();
    ptt.abort();
    const auto calls = rig.port->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, PortOp::Purge);
    EXPECT_EQ(calls[0].purge, (PurgeFlags{.tx_abort = true, .tx_clear = true}));
    EXPECT_TRUE(rig.port->levels().rts);
}

// PTT is inverted, so off is true on both lines. The off calls have to precede Close, because a
// closed port could no longer be told to set its lines.
TEST(PttDrop, SwitchesPttOffThenClosesThePort) {
    SimRig rig;
    std::optional<Ptt> ptt = rig.open(PttWire::Both, true);
    ptt->set(true);
    rig.port->clear_calls();
    rig.drop(ptt);
    const auto calls = rig.port->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(line_changes(calls), (Changes{{RTS, true}, {DTR, true}}));
    EXPECT_EQ(calls[2].op, PortOp::Close);
}

// Two ports tell the owners apart: `first` must stay keyed through both moves, while `second` must
// be released at the moment its Ptt is assigned over.
TEST(PttMove, OnlyTheLastOwnerReleasesAndAssignmentReleasesTheOldPort) {
    SimRig first, second;
    std::optional<Ptt> held = first.open(PttWire::Rts, false);
    held->set(true);
    {
        Ptt moved = std::move(*held);
        // Runs the destructor of the moved-from Ptt, which must neither switch RTS off nor close
        // the port now held by `moved`.
        held.reset(); // a moved-from Ptt owns nothing
        EXPECT_EQ(first.port->open_handles(), 1);
        EXPECT_TRUE(first.port->levels().rts);

        Ptt other = second.open(PttWire::Dtr, false);
        other.set(true);
        other = std::move(moved); // drops the DTR port with PTT off
        EXPECT_EQ(second.port->open_handles(), 0);
        EXPECT_FALSE(second.port->levels().dtr);
        EXPECT_TRUE(first.port->levels().rts);
    }
    // The end of the block destroyed `other`, the last owner, which switched RTS off and closed
    // the port; `moved` had nothing left to release.
    EXPECT_EQ(first.port->open_handles(), 0);
    EXPECT_FALSE(first.port->levels().rts);
}

// Codes sent without a started keyer are dropped. Counting as drained at once keeps a caller that
// waits for the end of sending from waiting for characters that nothing will key.
TEST(PttWithoutFeed, SendsNothingAndCountsAsDrained) {
    SimRig rig;
    auto ptt = rig.open(PttWire::Rts, false);
    rig.port->clear_calls();
    ptt.send_code(31);
    EXPECT_EQ(ptt.pending(), 0u);
    EXPECT_TRUE(ptt.drained());
    EXPECT_FALSE(ptt.has_fsk());
    EXPECT_TRUE(rig.port->calls().empty());
}

} // namespace
} // namespace telvik::test

namespace telvik::test {
namespace {

// An empty rts or dtr means that closing leaves that line alone, which differs from false, a level
// to be set. The break has no such third state and defaults to off.
ClosePolicy policy(bool hang_up, std::optional<bool> rts, std::optional<bool> dtr,
                   bool brk = false) {
    ClosePolicy p;
    p.hang_up = hang_up;
    p.rest.rts = rts;
    p.rest.dtr = dtr;
    p.rest.brk = brk;
    return p;
}

// The resting levels combine PTT off with Mark on the FSK line. For inverted PTT on DTR with plain
// FSK on RTS that gives no hang-up, RTS false (Mark) and DTR true (PTT off).
TEST(PttClosePolicy, HangsUpExactlyWithActiveHighPttAndRestsEveryLineItKeys) {
    struct Case {
        std::optional<PttWire> ptt; // none: PTT by command, the port serves FSK alone
        bool invert;
        std::optional<SoftFskLine> fsk; // software FSK started on it
        ClosePolicy want;
    };
    const Case cases[] = {
        {PttWire::Rts, false, {}, policy(true, false, {})},
        {PttWire::Rts, true, {}, policy(false, true, {})},
        {PttWire::Dtr, false, {}, policy(true, {}, false)},
        {PttWire::Both, false, {}, policy(true, false, false)},
        {PttWire::Both, true, {}, policy(false, true, true)},
        {PttWire::Rts, false, SoftFskLine{FskWire::Dtr, false}, policy(true, false, false)},
        // An inverted FSK line falls to Space on the hang-up; with PTT off that sends nothing.
        {PttWire::Rts, false, SoftFskLine{FskWire::Dtr, true}, policy(true, false, true)},
        {PttWire::Dtr, true, SoftFskLine{FskWire::Rts, false}, policy(false, false, true)},
        {PttWire::Both, true, SoftFskLine{FskWire::TxD, true}, policy(false, true, true, true)},
        // No PTT line: no hang-up, only the FSK line rests (at Mark), the other lines untouched.
        {std::nullopt, false, SoftFskLine{FskWire::Rts, false}, policy(false, false, {})},
        {std::nullopt, true, SoftFskLine{FskWire::Dtr, true}, policy(false, {}, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "ptt " << (c.ptt ? int(*c.ptt) : -1) << " invert " << c.invert << " fsk "
                     << (c.fsk ? int(c.fsk->line) : -1));
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(c.ptt, c.invert);
        // Started before the policy is read, since the FSK line adds its own resting level to the
        // one that open installed.
        if (c.fsk) {
            ASSERT_TRUE(ptt->start_soft_fsk(45.45, 1.5, c.fsk->line, c.fsk->invert));
        }
        EXPECT_EQ(rig.port->close_policy(), c.want);
        // Keyed first, so that the levels seen after the drop come from the release and are not
        // left over from the open.
        ptt->set(true);
        rig.drop(ptt);
        // The port as the kernel leaves it: lines at rest, or dropped by the hang-up.
        const LineLevels levels = rig.port->levels();
        // A hang-up drops RTS and DTR whatever they rested at. PTT on RTS with inverted FSK on DTR
        // rests DTR at true, yet it ends false. Lines without a resting level are not checked.
        const RestLevels &rest = c.want.rest;
        if (rest.rts) {
            EXPECT_EQ(levels.rts, *rest.rts && !c.want.hang_up);
        }
        if (rest.dtr) {
            EXPECT_EQ(levels.dtr, *rest.dtr && !c.want.hang_up);
        }
    }
}

// The policy is counted straight after open, before any set(true), so there is no moment at which
// PTT is on without it.
TEST(PttClosePolicy, IsInPlaceBeforePttCanBeKeyedAndTheUartMethodKeepsIt) {
    SimRig rig;
    auto ptt = rig.open(PttWire::Rts, false);
    const auto calls = rig.port->calls();
    ASSERT_EQ(count_of(calls, PortOp::SetClosePolicy), 1u);
    ASSERT_TRUE(ptt.start_fsk(45.45));
    EXPECT_EQ(count_of(rig.port->calls(), PortOp::SetClosePolicy), 1u)
        << "TxD rests without a break under the UART method: nothing changes";
    EXPECT_EQ(rig.port->close_policy(), policy(true, false, {}));
}

} // namespace
} // namespace telvik::test
