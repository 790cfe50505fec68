/*
 * Tests FSK sent by the serial port's own UART, where each code is handed over as one five-bit
 * character. The first tests follow the start: how the port is prepared, which line settings are
 * tried in turn, and how the rate is rounded and reported when all are refused. The later ones
 * follow the queued codes through the keyer's thread, which waits out the character time and the
 * UART's busy state before it sends the next. As the UART takes only whole rates, times here rest
 * on 45 baud and not on 45.45.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ptt/fsk_keyer.h"
#include "ptt/ptt.h"
#include "ptt_test_support.h"

namespace telvik::test {
namespace {

using Mode = ManualTimer::Mode;

// What the port is asked for at 45 baud, keeping the characters that were read.
LineConfig expected_config(StopBits stop_bits, bool invert) {
    LineConfig c;
    c.baud = 45;
    c.data_bits = 5;
    c.parity = Parity::None;
    c.stop_bits = stop_bits;
    c.binary = true;
    c.dtr_control = c.rts_control = invert ? LineControl::Enable : LineControl::Disable;
    c.xon_lim = 256;
    c.xoff_lim = 768;
    c.xon_char = 17;
    c.xoff_char = 19;
    c.error_char = 0x3F;
    c.eof_char = 0x1A;
    c.evt_char = 0x0D;
    return c;
}

// A port configured with every flag set and odd characters, as another program may leave it.
LineConfig odd_previous_config() {
    LineConfig c;
    c.baud = 115200;
    c.parity = Parity::Even;
    c.parity_check = c.cts_flow = c.dsr_flow = c.dsr_sensitivity = c.tx_continue_on_xoff = true;
    c.xon_xoff_out = c.xon_xoff_in = c.error_replace = c.null_strip = c.abort_on_error = true;
    c.rts_control = LineControl::Handshake;
    c.xon_lim = 1;
    c.xoff_lim = 2;
    c.xon_char = 1;
    c.xoff_char = 2;
    c.error_char = 0x3F;
    c.eof_char = 0x1A;
    c.evt_char = 0x0D;
    return c;
}

TEST(UartFsk, PreparesThePortAndSetsFiveBitsWithTwoStopBits) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        SimRig rig;
        std::optional<Ptt> ptt = rig.open(PttWire::Both, invert);
        {
            // Configure the device as another program left it (the open handle is closed again).
            auto other = rig.port->open("x");
            ASSERT_TRUE((*other)->set_config(odd_previous_config()));
        }
        // Drops the calls of both opens and of the foreign configuration, so index 0 below is the
        // first call of start_fsk().
        rig.port->clear_calls();
        ASSERT_TRUE(ptt->start_fsk(45.45));
        // One start bit, five data bits and two stop bits at the rounded rate: 8 / 45, about 177.8
        // ms.
        EXPECT_DOUBLE_EQ(ptt->char_secs(), 8.0 / 45.0);

        const auto calls = rig.port->calls();
        // The order is part of the test. The configuration is read before it is written, since the
        // fields to be kept come from that read.
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(calls[0].op, PortOp::SetQueues);
        EXPECT_EQ(calls[0].input, 1024u);
        EXPECT_EQ(calls[0].output, 2u);
        EXPECT_EQ(calls[1].op, PortOp::Purge);
        EXPECT_EQ(calls[1].purge, (PurgeFlags{true, true, true, true}));
        EXPECT_EQ(calls[2].op, PortOp::SetTimeouts);
        EXPECT_EQ(calls[2].timeouts, (CommTimeouts{0xFFFFFFFFu, 0, 0, 0, 20000}));
        EXPECT_EQ(calls[3].op, PortOp::GetConfig);
        EXPECT_EQ(calls[4].op, PortOp::SetConfig);
        EXPECT_EQ(calls[4].config, expected_config(StopBits::Two, invert));
        EXPECT_EQ(count_of(calls, PortOp::SetConfig), 1u);
        // Applying the configuration leaves RTS and DTR at the PTT-off level.
        EXPECT_EQ(rig.port->levels().rts, invert);
        EXPECT_EQ(rig.port->levels().dtr, invert);
        rig.drop(ptt);
    }
}

TEST(UartFsk, FallsBackToOneAndAHalfStopBits) {
    SimRig rig;
    // Refuses just the two stop bits, so the first attempt fails and the second is accepted.
    rig.port->accept_config([](const LineConfig &c) { return c.stop_bits != StopBits::Two; });
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    rig.port->clear_calls();
    ASSERT_TRUE(ptt->start_fsk(45.45));
    // The character time must follow the settings that were accepted: 7.5 bits at 45 baud are
    // about 166.7 ms.
    EXPECT_DOUBLE_EQ(ptt->char_secs(), 7.5 / 45.0);
    const auto configs = calls_of(rig.port->calls(), PortOp::SetConfig);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_FALSE(configs[0].ok);
    EXPECT_EQ(configs[1].config.stop_bits, StopBits::OneAndHalf);
    EXPECT_TRUE(configs[1].ok);
    EXPECT_EQ(count_of(rig.port->calls(), PortOp::GetConfig), 2u) << "read again before retrying";
    rig.drop(ptt);
}

TEST(UartFsk, APortThatRefusesFiveBitsGetsTheRateInTheError) {
    struct Case {
        double baud;
        const char *rate;
    };
    // The message names the rate that was really asked of the port, after rounding and limiting,
    // and not the number passed in.
    for (const Case c :
         {Case{45.45, "45"}, Case{0.0, "1"}, Case{NAN, "1"}, Case{1e12, "4294967295"}}) {
        SCOPED_TRACE(c.baud);
        SimRig rig;
        rig.port->accept_config([](const LineConfig &) { return false; });
        rig.port->fail_config_read(true); // a failed read is no reason to stop
        std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
        const auto started = ptt->start_fsk(c.baud);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), std::string("la porta non accetta ") + c.rate +
                                       " baud con 5 bit; serve un'interfaccia che supporti "
                                       "l'FSK (o usa l'audio)");
        EXPECT_FALSE(ptt->has_fsk());
        // The port saw the same rate as the message names, on the last attempt too.
        EXPECT_EQ(calls_of(rig.port->calls(), PortOp::SetConfig).back().config.baud,
                  std::stoul(c.rate));
        rig.drop(ptt);
        EXPECT_FALSE(rig.port->levels().rts);
    }
}

TEST(UartFsk, WholeNumberRate) {
    // Halves round away from zero, so 44.5 gives 45 and not the even 44. Whatever is below 1 or
    // not a number becomes 1, and large values stop at the highest 32-bit number instead of
    // wrapping around.
    const std::pair<double, std::uint32_t> cases[] = {{45.45, 45},    {45.5, 46},
                                                      {44.5, 45},     {0.0, 1},
                                                      {0.4, 1},       {-7.0, 1},
                                                      {NAN, 1},       {INFINITY, 4294967295u},
                                                      {-INFINITY, 1}, {4294967295.4, 4294967295u}};
    for (const auto &[baud, b] : cases)
        EXPECT_EQ(uart_baud(baud), b) << baud;
}

TEST(UartFsk, HandsOverLowFiveBitsPacedByTheCharacterTime) {
    SimRig rig;
    // Makes the UART look busy for three status reads after a character before it is free again.
    rig.port->waiting_reads(3);
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_fsk(45.45));
    rig.port->clear_calls();
    const auto char_time = to_nanos(8.0 / 45.0);
    // 42 is 32 + 10 and goes out as 10, the same as the code after it.
    for (const std::uint8_t code : {31, 42, 10})
        ptt->send_code(code);
    ASSERT_TRUE(rig.port->wait_for(
        [](const auto &calls) { return count_of(calls, PortOp::TransmitChar) == 3; }, 2000ms));
    const auto calls = rig.port->calls();
    const auto sent = calls_of(calls, PortOp::TransmitChar);
    EXPECT_EQ(sent[0].value, 31);
    EXPECT_EQ(sent[1].value, 10);
    EXPECT_EQ(sent[2].value, 10);
    EXPECT_EQ(sent[0].at, ManualTimer::START);
    // The busy reads fit within the character time and don't lengthen it: the distance from one
    // send to the next stays exactly one character.
    EXPECT_EQ(sent[1].at - sent[0].at, char_time);
    EXPECT_EQ(sent[2].at - sent[1].at, char_time);
    // The first code finds the UART free; each later one waits out three busy reads.
    EXPECT_EQ(count_of(calls, PortOp::Status), 1u + 4u + 4u);
    rig.drop(ptt);
}

// Waiting for the UART is bounded. A status that can't be read ends the wait at once, and one that
// never turns free ends it after a fixed number of reads; in both cases the code is still sent.
TEST(UartFsk, StatusFailuresAndAStuckUartDelayButNeverLoseACode) {
    {
        SimRig rig;
        rig.port->fail_status(true);
        std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
        ASSERT_TRUE(ptt->start_fsk(45.45));
        rig.port->clear_calls();
        ptt->send_code(1);
        ptt->send_code(2);
        ASSERT_TRUE(rig.port->wait_for(
            [](const auto &calls) { return count_of(calls, PortOp::TransmitChar) == 2; }, 2000ms));
        EXPECT_EQ(count_of(rig.port->calls(), PortOp::Status), 2u) << "one failed read each";
        rig.drop(ptt);
    }
    {
        SimRig rig;
        // More busy reads than the keyer will ever make, so only its own limit can end the wait.
        rig.port->waiting_reads(1 << 30);
        std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
        ASSERT_TRUE(ptt->start_fsk(45.45));
        rig.port->clear_calls();
        ptt->send_code(1);
        ptt->send_code(2);
        ASSERT_TRUE(rig.port->wait_for(
            [](const auto &calls) { return count_of(calls, PortOp::TransmitChar) == 2; }, 5000ms));
        const auto calls = rig.port->calls();
        // One read for the first code, then 2000 in vain for the second.
        EXPECT_EQ(count_of(calls, PortOp::Status), 1u + 2000u);
        const auto sent = calls_of(calls, PortOp::TransmitChar);
        // The pacing lies inside these two seconds: the character time is not added on top of
        // them.
        EXPECT_EQ(sent[1].at - sent[0].at, 2000ms);
        rig.drop(ptt);
    }
}

TEST(UartFsk, AbortSendsNothingMoreButCountsEveryCodeDown) {
    SimRig rig(Mode::Stepped);
    std::optional<Ptt> ptt = rig.open(PttWire::Rts, false);
    ASSERT_TRUE(ptt->start_fsk(45.45));
    ptt->set(true);
    rig.port->clear_calls();
    for (int i = 0; i < 4; ++i)
        ptt->send_code(31);
    ASSERT_TRUE(rig.timer->wait_for_waiter()); // first sent, pacing the second
    ptt->abort();
    // Longer than the four characters would take, about 711 ms, so a keyer that ignored the abort
    // would send more than one.
    rig.timer->advance(1s);
    for (int i = 0; i < 2000 && ptt->pending() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ptt->pending(), 0u);
    const auto calls = rig.port->calls();
    EXPECT_EQ(count_of(calls, PortOp::TransmitChar), 1u);
    // Only the transmit side is purged: what the UART still holds is thrown away, and received
    // data is left alone.
    EXPECT_EQ(calls_of(calls, PortOp::Purge).back().purge,
              (PurgeFlags{.tx_abort = true, .tx_clear = true}));
    rig.drop(ptt);
    EXPECT_FALSE(rig.port->levels().rts);
    EXPECT_EQ(rig.timer->ended(), 1);
}

} // namespace
} // namespace telvik::test
