/*
 * Checks how a macro's text is expanded and where it then goes. A macro is run through the app:
 * its placeholders are replaced, its markers are taken out, and the rest lands in the transmit box
 * or, during a transmission, in the sending queue. The tests read the box, the queue and the
 * request to end to tell these paths apart. Transmissions use loop-back, so that they can start
 * without a port.
 */
#include "app_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace telvik::test {
namespace {

class Macros : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock; // 2024-05-01 14:05:00 UTC
    RttyApp app{fake.make(), std::nullopt, clock.now()};

    // Uses macro 0 and empties the box first, so the result is this macro's text alone. It is
    // empty when the text went to the queue instead.
    std::string run(std::string text) {
        app.settings.macros[0].text = std::move(text);
        app.transmit.set_text("");
        app.run_macro(0);
        return app.transmit.text();
    }
    // With no transmission there is no current object to ask, and the queue reads as empty.
    std::u32string queued() const {
        return app.transmit.current() ? std::u32string(app.transmit.current()->queue().begin(),
                                                       app.transmit.current()->queue().end())
                                      : std::u32string();
    }
    bool ending() const { return app.transmit.current() && app.transmit.current()->ending(); }
};

TEST_F(Macros, PlaceholdersExpandInOrder) {
    app.settings.my_call = "Q1ABC";
    app.logbook.edit_row().rst_sent = "579";
    struct Case {
        const char *text, *expected;
    };
    for (const Case c : {
             Case{"<CALL> DE <MYCALL>", "QRZ DE Q1ABC"}, // no callsign in the QSO row
             Case{"<MYNAME>/<MYQTH>/<NAME>/<RST>", "OP/ITALIA//579"},
             Case{"<UTC> <DATE> <UTC>", "1405 2024-05-01 1405"},
             Case{"<mycall> <Call> <MYCALL", "<mycall> <Call> <MYCALL"},
             Case{"<RX>73<RX>", "73"}, // receiving: the marker goes, nothing else happens
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text), c.expected);
        EXPECT_FALSE(app.transmitting());
        EXPECT_FALSE(ending());
    }

    // A value holding a later placeholder is expanded too; an earlier one is not.
    app.settings.my_call = "<MYNAME>";
    app.logbook.edit_row().call = "Q9XYZ";
    app.logbook.edit_row().name = "ORE <UTC> <MYCALL>";
    // <MYCALL> becomes <MYNAME>, which is replaced later and gives OP. The name brings in <UTC>,
    // still to come, and <MYCALL>, already done, which stays as it is.
    EXPECT_EQ(run("<MYCALL> <CALL> <NAME>"), "OP Q9XYZ ORE 1405 <MYCALL>");
}

TEST_F(Macros, TimeAndDateComeFromOneReading) {
    // One millisecond before the new year: rounding up, or a second reading for the other field,
    // could give 0000 or the next date.
    clock.utc = std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours(23) +
                std::chrono::minutes(59) + std::chrono::milliseconds(59999);
    app.step(clock.now());
    EXPECT_EQ(run("<DATE> <UTC>"), "2024-12-31 2359");
}

TEST_F(Macros, ReceivingFillsTheTransmitBox) {
    app.transmit.set_text("GM ");
    app.settings.macros[7].text = "<MYCALL> K";
    app.run_macro(7);
    EXPECT_EQ(app.transmit.text(), "GM N0CALL K");
    app.run_macro(8); // beyond the list
    // The largest index there is: a bounds check that added one to it would wrap round to zero and
    // run the first macro.
    app.run_macro(std::size_t(-1));
    EXPECT_EQ(app.transmit.text(), "GM N0CALL K");
    EXPECT_FALSE(app.transmitting());
}

TEST_F(Macros, TxMarkerStartsAndQueuesWhereverItStands) {
    app.transmit.set_loopback(true); // needs neither port nor playback device
    // The text before the marker is sent as well, and the second marker does not start anything
    // again.
    EXPECT_EQ(run("CQ <TX>DE <MYCALL><TX>"), "");
    EXPECT_TRUE(app.transmitting());
    EXPECT_FALSE(ending());
    EXPECT_EQ(queued(), U"CQ DE N0CALL");
}

TEST_F(Macros, WhileTransmittingMacrosQueueAndAnEndRequestStays) {
    app.transmit.set_loopback(true);
    // Started by hand, because neither macro below holds a <TX>.
    app.start_tx();
    run("ONE<RX>");
    EXPECT_TRUE(ending());
    run(" TWO"); // no <RX>: the end already asked for stays
    EXPECT_TRUE(ending());
    EXPECT_EQ(queued(), U"ONE TWO");
    EXPECT_TRUE(app.transmit.text().empty());
}

TEST_F(Macros, ATransmissionThatCannotStartLeavesTheTextInTheBox) {
    app.settings.tx_port = TxPort::Com; // and no port chosen
    app.transmit.set_text("> ");
    app.settings.macros[0].text = "<TX>CQ DE <MYCALL>\n<RX>";
    app.run_macro(0);
    EXPECT_FALSE(app.transmitting());
    // The text is added after what was already typed, without its markers but with its line feed,
    // so nothing is lost.
    EXPECT_EQ(app.transmit.text(), "> CQ DE N0CALL\n");
    EXPECT_EQ(app.status.text(), "Per l'FSK scegli la porta COM in Impostazioni → Trasmissione");
}

} // namespace
} // namespace telvik::test
