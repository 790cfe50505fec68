/*
 * Drives the skimming service and its spot server from one thread, with a plain TCP socket in the
 * logger's place. Samples of a synthetic band go in block by block, and the spot lines read from
 * the socket are compared with the scene. The login has to finish before the first block, since a
 * client still at the prompt gets no spots. The same service is then reconfigured to fewer
 * channels, and finally switched off.
 */
#include "app/skim_service.h"
#include "skim/band_scene.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <set>

using namespace telvik;
using namespace std::chrono_literals;

// The window's skimmer end to end: a logger connected over TCP logs in and reads a spot for
// each station of the band, at the dial plus the station's Mark, each once.
TEST(SkimService, LoggerReadsTheBandsSpots) {
    Settings settings;
    settings.skimmer = true;
    settings.spot_port = 0; // one the system picks, so tests side by side never collide
    settings.my_call = "Q9ME";
    settings.dial_khz = 7040.0;
    SkimService skim;
    skim.configure(settings);
    ASSERT_NE(skim.server(), nullptr) << skim.server_error().value_or("");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(skim.server()->port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    std::string got;
    // One turn of both ends: the service does its socket work, then the client waits at most 1 ms
    // for data. The loops below are therefore bounded, 2000 turns waiting about two seconds in
    // all.
    const auto read_some = [&] {
        skim.poll();
        pollfd p{fd, POLLIN, 0};
        char buf[4096];
        if (::poll(&p, 1, 1) > 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
        }
    };
    // The prompt may arrive in pieces, so the search runs over everything received so far.
    for (int i = 0; i < 2000 && got.find("login: ") == std::string::npos; ++i)
        read_some();
    ASSERT_EQ(::send(fd, "Q8LOG\r\n", 7, MSG_NOSIGNAL), 7);
    for (int i = 0; i < 2000 && skim.server()->logged_in() == 0; ++i)
        read_some();

    BandScene scene;
    scene.seconds = 30.0;
    scene.seed = 21;
    scene.stations = {{"Q1XYZ", 800.0, 10.0, 0.0}, {"Q5LM", 1700.0, 4.0, 3.0}};
    const SceneAudio audio = render_scene(scene);
    const auto utc = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < audio.samples.size(); i += 2048) {
        // The last block is shorter when the length is no multiple of 2048.
        const std::size_t n = std::min<std::size_t>(2048, audio.samples.size() - i);
        skim.feed(std::span<const float>(audio.samples).subspan(i, n), settings, utc);
        read_some();
    }
    // Picks up spots still on their way after the last block.
    for (int i = 0; i < 200; ++i)
        read_some();
    ::close(fd);

    std::set<std::string> calls;
    std::size_t at = 0;
    while ((at = got.find("DX de Q9ME-#:", at)) != std::string::npos) {
        const std::string line = got.substr(at, got.find("\r\n", at) - at);
        const std::string call = line.substr(26, line.find(' ', 26) - 26);
        const double mark = call == "Q1XYZ" ? 800.0 : 1700.0;
        // The dial is in kHz and the Mark in Hz: 7040.0 and 800 give 7040.8.
        EXPECT_NEAR(std::stod(line.substr(13, 11)), 7040.0 + mark / 1000.0, 0.051) << line;
        EXPECT_TRUE(calls.insert(call).second) << "twice: " << line;
        // Steps past the start of this match, or find would return it forever.
        ++at;
    }
    EXPECT_EQ(calls, (std::set<std::string>{"Q1XYZ", "Q5LM"})) << got;
    EXPECT_EQ(skim.recent_spots().size(), 2u);

    // A lower channel limit closes the newest channel only; the other keeps its copy.
    ASSERT_EQ(skim.skimmer()->channels().size(), 2u);
    // Copied before configure, which shortens the channel list.
    const std::uint32_t oldest = skim.skimmer()->channels()[0].id;
    settings.skimmer_channels = 1;
    skim.configure(settings);
    ASSERT_EQ(skim.skimmer()->channels().size(), 1u);
    EXPECT_EQ(skim.skimmer()->channels()[0].id, oldest);
    // Text from before the change is still there, so the channel was kept and not opened anew.
    EXPECT_FALSE(skim.skimmer()->channels()[0].last_line.empty());

    settings.skimmer = false; // off: the server closes with it
    skim.configure(settings);
    EXPECT_EQ(skim.server(), nullptr);
    EXPECT_EQ(skim.skimmer(), nullptr);
}
