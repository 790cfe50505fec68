/*
 * Exercises the radio model list and the Hamlib backend with the real library. The backend is
 * opened on the in-process dummy radio, on connections that must fail, and on a rigctld server,
 * and failures come back as text in the error of the returned std::expected. The last test puts a
 * RigWorker on top of the same backend and uses the rigctl program as an independent view of the
 * radio. What needs these programs is skipped where they are not installed.
 */
#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"
#include "support/rigctld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace telvik {
namespace {

using test::eventually;
using test::Rigctld;
using namespace std::chrono_literals;

TEST(RigModels, HamlibsListIsSortedSearchableAndLeavesOutTheNetworkModel) {
    const auto &models = rig_models();
    ASSERT_GT(models.size(), 100u);
    // RIG_MODEL_NETWORK is Hamlib's client for rigctld; that connection has its own RigKind here.
    EXPECT_EQ(find_rig_model(RIG_MODEL_NETWORK), nullptr);
    // Fatal on failure, because the next two lines dereference the pointer.
    ASSERT_NE(find_rig_model(RIG_MODEL_TEST), nullptr);
    EXPECT_EQ(find_rig_model(RIG_MODEL_TEST)->maker, "Hamlib");
    EXPECT_EQ(find_rig_model(RIG_MODEL_TEST)->name, "Dummy");
    EXPECT_EQ(find_rig_model(999999), nullptr);
    // Compares lower-case copies of the maker only, so the order of models within one maker is not
    // checked.
    EXPECT_TRUE(std::is_sorted(models.begin(), models.end(), [](const auto &a, const auto &b) {
        const auto low = [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), ::tolower);
            return t;
        };
        return low(a.maker) < low(b.maker);
    }));

    // Words in any order and case, each in the maker or the model name.
    const auto found = search_rig_models("dummy HAMLIB");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](const RigModelInfo *m) { return m->model == RIG_MODEL_TEST; }));
    for (const RigModelInfo *m : found)
        EXPECT_EQ(m->maker, "Hamlib");
    // A query without words, empty or only blanks, filters nothing out and gives the whole list.
    EXPECT_EQ(search_rig_models("").size(), models.size());
    EXPECT_EQ(search_rig_models("  ").size(), models.size());
    EXPECT_TRUE(search_rig_models("no such radio anywhere").empty());
}

// Hamlib's dummy radio, in this process: the direct-model path with no hardware.
TEST(HamlibRig, TheDummyModelReadsTunesAndKeys) {
    auto rig = make_hamlib_rig();
    RigOptions o;
    o.kind = RigKind::Model;
    o.model = RIG_MODEL_TEST;
    ASSERT_TRUE(rig->open(o).has_value());
    ASSERT_TRUE(rig->tune(14083000.0).has_value());
    const auto r = rig->read();
    ASSERT_TRUE(r.has_value()) << r.error();
    // Whole hertz of this size are exact in a double, so plain equality works.
    EXPECT_EQ(r->freq_hz, 14083000.0);
    EXPECT_FALSE(r->mode.empty());
    EXPECT_TRUE(rig->set_ptt(true).has_value());
    EXPECT_TRUE(rig->set_ptt(false).has_value());
    rig->close();
    // A second close must do no harm, and a read after it must return an error.
    rig->close();
    EXPECT_FALSE(rig->read().has_value());
}

TEST(HamlibRig, FailuresCarryTheReason) {
    struct Case {
        const char *name;
        RigOptions options;
    };
    RigOptions unknown, missing_port, nobody_listens;
    unknown.kind = missing_port.kind = RigKind::Model;
    unknown.model = 999999;
    missing_port.model = 1020; // a real model, on a port that does not exist
    missing_port.serial = "/nonexistent/ttyUSB9";
    nobody_listens.kind = RigKind::Rigctld;
    // A port that was just found free has no server behind it, so the connection fails.
    nobody_listens.tcp_port = test::free_tcp_port();
    for (const Case &c : std::vector<Case>{
             {"unknown model", unknown},
             {"missing serial port", missing_port},
             {"nobody listening", nobody_listens},
         }) {
        auto rig = make_hamlib_rig();
        const auto opened = rig->open(c.options);
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_FALSE(opened.error().empty()) << c.name;
        // The reason must stay on one line, so no line break from the library may reach the
        // caller.
        EXPECT_EQ(opened.error().find('\n'), std::string::npos) << c.name << opened.error();
    }
}

// Hamlib's texts for the common mistakes come after a sentence that says what to do.
TEST(HamlibRig, CommonMistakesAreExplainedBeforeHamlibsText) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("telvik-rig-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto plain_file = folder / "not-a-port";
    // The temporary stream creates an empty regular file and closes it at the end of the
    // statement.
    std::ofstream(plain_file) << "";
    const auto serial = [](std::string port) {
        RigOptions o;
        o.kind = RigKind::Model;
        o.model = 1035; // a real model on a serial port
        o.serial = std::move(port);
        return o;
    };
    struct Case {
        RigOptions options;
        std::string starts, hamlib; // the sentence, and what of Hamlib's text follows it
    };
    // With no port chosen the sentence stands alone, and the empty ending matches anything. The
    // other two rows are a path that is a directory and one that is a regular file; there Hamlib's
    // own text closes the message in brackets.
    for (const Case &c : std::vector<Case>{
             {serial(""),
              "nessuna porta seriale scelta per la radio: sceglila in Impostazioni → Radio (CAT)",
              ""},
             {serial(folder.string()),
              folder.string() + " non è una porta seriale: scegli quella della radio in "
                                "Impostazioni → Radio (CAT) (",
              "Is a directory)"},
             {serial(plain_file.string()),
              plain_file.string() + " non è una porta seriale: ", "Bad file descriptor)"},
         }) {
        auto rig = make_hamlib_rig();
        const auto opened = rig->open(c.options);
        ASSERT_FALSE(opened) << c.starts;
        // Only the beginning and the end are compared, so what Hamlib writes in between may
        // differ.
        EXPECT_TRUE(opened.error().starts_with(c.starts)) << opened.error();
        EXPECT_TRUE(opened.error().ends_with(c.hamlib)) << opened.error();
    }

    // The rows above need no server, so the skip comes only here.
    if (!test::have_program("rigctld"))
        GTEST_SKIP() << "rigctld not installed";
    // A radio that cannot be keyed by command, and a rigctld that goes away.
    Rigctld plain(test::free_tcp_port(), false);
    ASSERT_TRUE(plain.start());
    RigOptions o;
    o.kind = RigKind::Rigctld;
    o.tcp_port = plain.port();
    auto rig = make_hamlib_rig();
    const auto opened = rig->open(o);
    ASSERT_TRUE(opened) << opened.error();
    // The connection itself opens normally; the missing PTT shows only when keying is tried.
    const auto keyed = rig->set_ptt(true);
    ASSERT_FALSE(keyed);
    EXPECT_TRUE(keyed.error().starts_with("la radio non accetta il PTT via comando: scegli la "
                                          "linea RTS o DTR in Impostazioni → Trasmissione ("))
        << keyed.error();
    // Stopped while the link is open, so the read meets a closed connection and not a refused one.
    plain.stop();
    const auto read = rig->read();
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with(
        "rigctld ha chiuso il collegamento: controlla che sia ancora avviato ("))
        << read.error();
    std::filesystem::remove_all(folder);
}

// Gives each test a running rigctld. A skip or a fatal failure in SetUp keeps the test body from
// running, so the body can rely on the server.
class RigctldTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::have_program("rigctld") || !test::have_program("rigctl"))
            GTEST_SKIP() << "rigctld not installed";
        ASSERT_TRUE(server.start());
    }
    Rigctld server;
    RigOptions options() const {
        RigOptions o;
        o.kind = RigKind::Rigctld;
        o.tcp_port = server.port();
        return o;
    }
};

// The worker with the real Hamlib client against a real server: a frequency set from
// outside is read, a tune from here is seen from outside, PTT by command reaches the radio,
// and a server that goes away and comes back is found again.
TEST_F(RigctldTest, FollowsTunesKeysAndReconnects) {
    // Set before the worker connects, so the value must have come from the server.
    ASSERT_TRUE(server.rigctl({"F", "14083000"}));
    RigWorker worker(make_hamlib_rig, RigTiming{100ms, 300ms});
    worker.connect(options());
    ASSERT_TRUE(eventually([&] { return worker.status().freq_hz == 14083000.0; }))
        << rig_status_text(worker.status());

    const auto seq = worker.tune(7040000.0);
    // Requests are numbered and the snapshot holds a counter, so a request is finished once the
    // counter has reached its number.
    ASSERT_TRUE(eventually([&] { return worker.status().tuned >= seq; }));
    EXPECT_EQ(worker.status().tune_error, "");
    // Asked through rigctl, not the worker, so the radio itself is seen to have changed.
    EXPECT_EQ(server.rigctl_number("f"), 7040000.0);

    const auto on = worker.set_ptt(true);
    ASSERT_TRUE(eventually([&] { return worker.status().ptt_done >= on; }));
    EXPECT_EQ(worker.status().ptt_error, "");
    EXPECT_EQ(server.rigctl_number("t"), 1.0);
    const auto off = worker.set_ptt(false);
    ASSERT_TRUE(eventually([&] { return worker.status().ptt_done >= off; }));
    EXPECT_EQ(server.rigctl_number("t"), 0.0);

    server.stop();
    ASSERT_TRUE(eventually([&] { return worker.status().state == RigState::Failed; }));
    EXPECT_TRUE(rig_status_text(worker.status()).starts_with("CAT non disponibile: "));
    ASSERT_TRUE(server.start());
    // Differs from the 7040000 tuned earlier, so a match below can only be a reading over the new
    // link. The worker gets no second connect() and has to find the server by itself.
    ASSERT_TRUE(server.rigctl({"F", "3580000"}));
    ASSERT_TRUE(eventually([&] {
        // One snapshot for both conditions, so state and frequency belong to the same moment.
        const RigStatus s = worker.status();
        return s.state == RigState::Connected && s.freq_hz == 3580000.0;
    })) << rig_status_text(worker.status());
}

} // namespace
} // namespace telvik
