#include "app/udp_sender.h"

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace telvik {

struct UdpSender::Shared {
    struct Job {
        std::string host;
        std::uint16_t port;
        std::string datagram;
    };
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<Result> results;
    bool busy = false; // a job is being sent (maybe waiting on the resolver)
    bool stop = false;
    // Set by the first send, so a sender that is never used creates no thread and its destructor
    // has nothing to join.
    bool started = false;
    std::thread thread;
};

namespace {

void run(const std::shared_ptr<UdpSender::Shared> &shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // The condition is also tested before sleeping, so a job queued before the thread got here
        // is not missed.
        shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
        if (shared->stop)
            return;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // Raised under the same lock as the pop, so pending() counts the job without a gap: 1
        // queued, then 0 queued plus 1 busy.
        shared->busy = true;
        lock.unlock();
        const auto error = send_datagram(job.host, job.port, job.datagram);
        lock.lock();
        shared->busy = false;
        // After a stop nobody is left to collect results. An empty string stands for success.
        if (!shared->stop)
            shared->results.push_back({error.value_or(std::string())});
    }
}

// How long a refusal may take to come back (a closed port answers at once on the loop-back and
// within a few milliseconds on a local network); only this sending thread waits.
constexpr int REFUSAL_WAIT_MS = 100;

// Sends on a connected socket, so that "port unreachable" from a host with no logger listening
// comes back to us as ECONNREFUSED instead of being dropped: an unconnected socket never hears
// of it. The error text, if any.
std::optional<std::string> send_connected(const addrinfo &a, const std::string &datagram) {
    const int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0)
        return std::string(std::strerror(errno));
    std::optional<std::string> error;
    if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        error = std::strerror(errno);
    } else if (const ssize_t sent = send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
               sent != static_cast<ssize_t>(datagram.size())) {
        error = sent < 0 ? std::strerror(errno) : "datagramma troncato";
    } else {
        pollfd p{fd, 0, 0}; // errors are always reported
        int ready = 0;
        do
            ready = poll(&p, 1, REFUSAL_WAIT_MS);
        while (ready < 0 && errno == EINTR);
        int pending = 0;
        socklen_t len = sizeof pending;
        if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending != 0)
            error = std::strerror(pending);
    }
    close(fd);
    return error;
}

} // namespace

std::optional<std::string> send_datagram(const std::string &host, std::uint16_t port,
                                         const std::string &datagram) {
    if (host.empty())
        return std::string("nessun host");
    if (port == 0)
        return std::string("porta 0");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return fmt::format("{}: {}", host, gai_strerror(rc));
    // IPv4 first, since loggers mostly listen there and "localhost" may name ::1 first; an
    // address that refuses the datagram passes it on to the next.
    std::vector<const addrinfo *> order;
    for (const addrinfo *a = found; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET)
            order.push_back(a);
    for (const addrinfo *a = found; a != nullptr; a = a->ai_next)
        if (a->ai_family != AF_INET)
            order.push_back(a);
    std::optional<std::string> error; // the first address's: the one most likely meant
    for (const addrinfo *a : order) {
        if (auto failed = send_connected(*a, datagram); failed) {
            if (!error)
                error = std::move(failed);
            continue;
        }
        freeaddrinfo(found);
        return std::nullopt;
    }
    freeaddrinfo(found);
    return error.value_or("nessun indirizzo");
}

UdpSender::UdpSender() : shared_(std::make_shared<Shared>()) {}

UdpSender::~UdpSender() {
    bool busy = false;
    {
        std::lock_guard lock(shared_->mutex);
        // Changed under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        shared_->stop = true;
        shared_->jobs.clear();
        busy = shared_->busy;
    }
    shared_->wake.notify_all();
    if (!shared_->thread.joinable())
        return;
    // A thread stuck in the resolver finishes on its own; the shared state outlives us.
    if (busy)
        shared_->thread.detach();
    else
        shared_->thread.join();
}

void UdpSender::send(std::string host, std::uint16_t port, std::string datagram) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back({std::move(host), port, std::move(datagram)});
        if (!shared_->started) {
            shared_->started = true;
            // The lambda copies the shared_ptr rather than `this`, which is what makes detaching
            // possible. The new thread waits for the mutex until this block ends.
            shared_->thread = std::thread([s = shared_] { run(s); });
        }
    }
    shared_->wake.notify_one();
}

std::vector<UdpSender::Result> UdpSender::take_results() {
    std::lock_guard lock(shared_->mutex);
    // Leaves an empty list behind, so each result is handed out once.
    return std::exchange(shared_->results, {});
}

std::size_t UdpSender::pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->jobs.size() + (shared_->busy ? 1 : 0);
}

} // namespace telvik
