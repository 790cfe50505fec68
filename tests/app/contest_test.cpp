#include "app_fixture.h"

#include "app/contest.h"
#include "app/udp_sender.h"
#include "settings/qso_log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace telvik::test {
namespace {

class Contest : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock; // 2024-05-01 14:05:00 UTC
    RttyApp app{fake.make(), std::nullopt, clock.now()};

    std::string run(std::string text) {
        app.settings.macros[0].text = std::move(text);
        app.transmit.set_text("");
        app.run_macro(0);
        return app.transmit.text();
    }
    void save(std::string call) {
        QsoEntry e = app.logbook.row();
        e.call = std::move(call);
        e.date = "2024-05-01";
        e.time = "14:05";
        e.freq_khz = app.settings.dial_khz;
        app.log_qso(e);
    }
};

TEST_F(Contest, PlaceholdersAndSerialNumbers) {
    app.settings.my_call = "Q1ABC";
    struct Case {
        const char *contest, *exchange;
        std::uint32_t serial;
        const char *text, *expected;
    };
    for (const Case c : {
             // Outside a contest both stay as typed, like any unknown placeholder.
             Case{"", "599 <NR>", 7, "<CALL> <EXCH> <NR>", "QRZ <EXCH> <NR>"},
             Case{"  ", "599 <NR>", 7, "<EXCH>", "<EXCH>"}, // a blank name is no contest
             Case{"CQ-WW-RTTY", "599 <NR>", 1, "TU <EXCH>", "TU 599 001"},
             Case{"CQ-WW-RTTY", "599 <NR>", 42, "<NR> <NR>", "042 042"},
             Case{"CQ-WW-RTTY", "599 <NR>", 1234, "<EXCH>", "599 1234"}, // three digits at least
             Case{"CQ-WW-RTTY", "599 15 <MYCALL>", 3, "<EXCH>", "599 15 Q1ABC"},
             Case{"CQ-WW-RTTY", "599 <NR>", 5, "<nr> <Exch>", "<nr> <Exch>"}, // case-sensitive
             Case{"CQ-WW-RTTY", "", 5, "[<EXCH>]", "[]"},
         }) {
        SCOPED_TRACE(c.text);
        app.settings.contest = c.contest;
        app.settings.contest_exchange = c.exchange;
        app.settings.contest_serial = c.serial;
        EXPECT_EQ(run(c.text), c.expected);
        EXPECT_EQ(app.settings.contest_serial, c.serial); // sending never advances the number
    }

    // Saving a QSO does, in a contest only; the next macro sends the new number.
    app.settings.contest = "CQ-WW-RTTY";
    app.settings.contest_exchange = "599 <NR>";
    app.settings.contest_serial = 9;
    save("Q9AA");
    EXPECT_EQ(app.settings.contest_serial, 10u);
    EXPECT_EQ(run("<EXCH>"), "599 010");
    app.settings.contest.clear();
    save("Q9BB");
    EXPECT_EQ(app.settings.contest_serial, 10u);
}

TEST_F(Contest, SavedEntriesCarryContestFieldsOnlyInAContest) {
    app.settings.contest = " BARTG-RTTY ";
    app.settings.contest_exchange = "599 <NR>";
    app.settings.contest_serial = 1;
    app.step(clock.now());
    EXPECT_EQ(app.logbook.row().exch_sent,
              "599 001"); // the row's "Inv." follows the exchange to send
    app.logbook.edit_row().exch_rcvd = " 599 017 ";
    save("Q9AA");
    app.step(clock.now());
    EXPECT_EQ(app.logbook.row().exch_sent, "599 002");
    app.logbook.edit_row().exch_sent = "599 002 TU"; // typed by the operator: kept
    app.settings.contest_serial = 5;
    app.step(clock.now());
    EXPECT_EQ(app.logbook.row().exch_sent, "599 002 TU");
    save("Q9BB");

    app.settings.contest.clear();
    app.step(clock.now());
    app.logbook.edit_row().exch_rcvd = "left over";
    save("Q9CC");

    ASSERT_EQ(app.logbook.entries().size(), 3u);
    EXPECT_EQ(app.logbook.entries()[0].contest, "BARTG-RTTY");
    EXPECT_EQ(app.logbook.entries()[0].exch_sent, "599 001");
    EXPECT_EQ(app.logbook.entries()[0].exch_rcvd, "599 017");
    EXPECT_EQ(app.logbook.entries()[1].exch_sent, "599 002 TU");
    EXPECT_EQ(app.logbook.entries()[1].exch_rcvd, "");
    EXPECT_EQ(app.logbook.entries()[2].contest, "");
    EXPECT_EQ(app.logbook.entries()[2].exch_sent, "");
    EXPECT_EQ(app.logbook.entries()[2].exch_rcvd, "");
    EXPECT_EQ(app.status.text(), "QSO con Q9CC salvato");

    // On disk the entry made outside the contest keeps the nine keys of every other entry.
    const auto text = read_file(fake.appdata.data() / "log.json");
    ASSERT_TRUE(text);
    const auto last = text->rfind("  {\n");
    EXPECT_EQ(text->substr(last), R"(  {
    "date": "2024-05-01",
    "time": "14:05",
    "call": "Q9CC",
    "name": "",
    "qth": "",
    "rst_sent": "599",
    "rst_rcvd": "599",
    "freq_khz": 14080.0,
    "note": ""
  }
])");
    EXPECT_EQ(log_from_json(*text), app.logbook.entries());
}

TEST(Duplicates, SameCallOnTheSameBandAndContest) {
    auto entry = [](const char *call, double khz, const char *contest) {
        QsoEntry e;
        e.call = call;
        e.freq_khz = khz;
        e.contest = contest;
        return e;
    };
    const std::vector<QsoEntry> log{entry("Q9AA", 14085.0, ""), entry("Q9BB", 7040.0, "CQ-WW-RTTY"),
                                    entry("Q9CC", 2500.0, "")};
    DuplicateIndex index;
    struct Case {
        const char *call;
        double khz;
        const char *contest;
        bool dupe;
    };
    for (const Case c : {
             Case{"Q9AA", 14350.0, "", true},   // anywhere on 20 m
             Case{" q9aa ", 14001.0, "", true}, // as typed in the row
             Case{"Q9AA", 7040.0, "", false},   // another band
             Case{"Q9AA/P", 14085.0, "", false},
             Case{"Q9BB", 7001.0, "", true},           // outside a contest every entry counts
             Case{"Q9BB", 7001.0, "CQ-WW-RTTY", true}, // in one, only its own entries
             Case{"Q9BB", 7001.0, "BARTG-RTTY", false},
             Case{"Q9AA", 14085.0, "CQ-WW-RTTY", false},
             Case{"Q9CC", 2500.0, "", false}, // in no band
             Case{"", 14085.0, "", false},
         }) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(is_duplicate(log, c.call, c.khz, c.contest), c.dupe);
        EXPECT_EQ(index.contains(log, 0, c.call, c.khz, c.contest), c.dupe);
    }
    // The index follows the log: a new contact, and one replaced in place (a new version).
    std::vector<QsoEntry> grown = log;
    grown.push_back(entry("Q9NEW", 14085.0, ""));
    EXPECT_TRUE(index.contains(grown, 0, "Q9NEW", 14085.0, ""));
    grown.back().call = "Q9OTHER";
    EXPECT_TRUE(index.contains(grown, 0, "Q9NEW", 14085.0, "")); // same size, same version
    EXPECT_FALSE(index.contains(grown, 1, "Q9NEW", 14085.0, ""));
    EXPECT_TRUE(index.contains(grown, 1, "q9other", 14085.0, ""));
}

TEST_F(Contest, DoubleClickedWordsFillTheRow) {
    const std::string line = "Q9ZZ DE Q9XYZ 599 014, 014";
    auto pick = [&](std::string_view word) {
        const auto at = line.find(word);
        app.pick_word(line, at, at + word.size());
    };
    pick("599");
    EXPECT_EQ(app.logbook.row().exch_rcvd, ""); // outside a contest only callsigns are taken
    pick("Q9XYZ");
    EXPECT_EQ(app.logbook.row().call, "Q9XYZ");

    app.settings.contest = "CQ-WPX-RTTY";
    pick("014,");
    EXPECT_EQ(app.logbook.row().exch_rcvd, "014"); // punctuation left out
    EXPECT_EQ(app.logbook.row().call, "Q9XYZ");
    pick("DE"); // after a callsign of the line too
    EXPECT_EQ(app.logbook.row().exch_rcvd, "DE");

    const std::string alone = "TNX 599 014";
    app.logbook.edit_row().exch_rcvd.clear();
    app.pick_word(alone, 8, 11); // no callsign before it
    EXPECT_EQ(app.logbook.row().exch_rcvd, "");
    app.pick_word(alone, 8, 99); // out of the line
    EXPECT_EQ(app.logbook.row().exch_rcvd, "");
}

// A UDP socket of the test's own on the loop-back interface.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    std::uint16_t port() const { return port_; }
    // The next datagram; none within a generous wait (the machine may be busy).
    std::optional<std::string> receive() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buf, n));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(Contest, EverySavedQsoReachesTheLoggerAsOneAdifRecord) {
    Listener logger;
    ASSERT_NE(logger.port(), 0);
    app.settings.logger_host = "localhost"; // a name, resolved off the frame cycle
    app.settings.logger_port = logger.port();
    save("Q9OFF"); // off by default: nothing goes out
    app.settings.logger_udp = true;
    app.settings.contest = "CQ-WW-RTTY";
    app.settings.contest_serial = 7;
    app.step(clock.now());
    app.logbook.edit_row().exch_rcvd = "599 123";
    save("Q9AA");
    app.settings.contest.clear();
    save("Q9BB");

    EXPECT_EQ(logger.receive(),
              "<CALL:4>Q9AA <QSO_DATE:8>20240501 <TIME_ON:4>1405 <MODE:4>RTTY <FREQ:7>14.0800 "
              "<BAND:3>20m <RST_SENT:3>599 <RST_RCVD:3>599 <CONTEST_ID:10>CQ-WW-RTTY "
              "<STX_STRING:7>599 007 <STX:1>7 <SRX_STRING:7>599 123 <SRX:3>123 <EOR>\n");
    EXPECT_EQ(logger.receive(), adif_record(app.logbook.entries().back()));
    EXPECT_EQ(app.logbook.entries().size(), 3u);

    // A failed hand-off shows once its result is in; the next good one clears it.
    app.settings.logger_port = 0;
    save("Q9CC");
    for (int i = 0; i < 2000 && app.logbook.logger_pending() > 0; ++i)
        usleep(10000);
    app.step(clock.now());
    ASSERT_TRUE(app.logbook.logger_error());
    EXPECT_EQ(*app.logbook.logger_error(), "Invio al logger non riuscito: porta 0");
    EXPECT_EQ(app.logbook.entries().size(), 4u); // saved all the same
    app.settings.logger_port = logger.port();
    save("Q9DD");
    EXPECT_TRUE(logger.receive());
    for (int i = 0; i < 2000 && app.logbook.logger_pending() > 0; ++i)
        usleep(10000);
    app.step(clock.now());
    EXPECT_FALSE(app.logbook.logger_error());
}

TEST(UdpSender, DatagramsGoOutInOrderAndErrorsComeBack) {
    Listener logger;
    // A port nobody listens on any more: a logger that is not running.
    const std::uint16_t closed = std::make_unique<Listener>()->port();
    UdpSender sender;
    sender.send("127.0.0.1", logger.port(), "uno");
    sender.send("", logger.port(), "due");
    sender.send("::1", 0, "tre");
    sender.send("127.0.0.1", closed, "quattro");
    sender.send("localhost", closed, "cinque");
    sender.send("127.0.0.1", logger.port(), "sei");
    EXPECT_EQ(logger.receive(), "uno");
    EXPECT_EQ(logger.receive(), "sei");
    std::vector<UdpSender::Result> results;
    for (int i = 0; i < 2000 && results.size() < 6; ++i) {
        for (auto &r : sender.take_results())
            results.push_back(r);
        usleep(10000);
    }
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0].error, "");
    EXPECT_EQ(results[1].error, "nessun host");
    EXPECT_EQ(results[2].error, "porta 0");
    EXPECT_EQ(results[3].error, "Connection refused");
    EXPECT_EQ(results[4].error, "Connection refused");
    EXPECT_EQ(results[5].error, "");
}

} // namespace
} // namespace telvik::test
