// The event-loop client: one thread, every connection non-blocking under epoll, one call in
// flight on each; a reply is checked by its header and status byte only. The same shape as an
// event-loop benchmark client of another server, so that the two hosts are measured alike.
#include "load_run.h"
#include "wire/frame.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Per-connection state: `in` collects reply bytes until a whole frame is buffered, and `sent`
// holds the time the call now in flight was started, taken just before its send.
struct Connection {
    int fd = -1;
    std::string in;
    Clock::time_point sent;
    long done = 0; // calls answered, warm-up included
};

// Opens a TCP connection to the loopback address on `port` and sets TCP_NODELAY, so each small
// request frame is sent at once. On failure it throws with the errno text, closing the socket
// first if one was created.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is copied before close runs, because close may overwrite it.
        const std::string why = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot connect to the host: " + why);
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Repeats send until the whole frame is out. MSG_NOSIGNAL makes a closed peer return false here
// instead of raising SIGPIPE.
bool sendAll(int fd, const std::string& frame) {
    std::size_t at = 0;
    while (at < frame.size()) { // a request is small: it leaves at once
        const ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// One frame is encoded up front, and the same bytes are sent for every call. Each connection
// carries one call at a time: launch sends a frame, and a complete reply leads to the next launch
// on that connection. The first warmup × clients answered calls are warm-up. Once all of them are
// answered and nothing is in flight, measuring starts, warmedUp runs, the clock restarts and every
// connection is launched again.
RunResult runEventLoop(const LoadOptions& o, const Request& request,
                       const std::function<void()>& warmedUp) {
    std::string frame;
    wire::encodeRequest(1, 8, o.service, request.fields, frame);
    wire::Limits limits;
    // Caps the frame size the header decode accepts at 64 MiB.
    limits.maxFrameBytes = 64u << 20;

    std::vector<Connection> connections(static_cast<std::size_t>(o.clients));
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        connections[i].fd = connectTo(o.port);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The connection's index is the epoll key, so an event maps straight back to
        // connections[i].
        ev.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, connections[i].fd, &ev);
    }
    RunResult r;
    r.latencies.reserve(static_cast<std::size_t>(o.calls));
    // Example: warmup 20 with 4 clients gives 80 warm-up calls before the measured ones.
    const long warmupCalls = static_cast<long>(o.warmup) * o.clients;
    long answered = 0; // warm-up included
    long inFlight = 0;
    // With no warm-up, measuring starts at once, and warmedUp runs before the first send.
    bool measuring = warmupCalls == 0;
    Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(o.seconds));
    if (measuring && warmedUp) {
        warmedUp();
        start = Clock::now();
    }
    // total caps every call ever sent, counting warm-up and measured calls; for example, 80 +
    // 100000.
    const long total = warmupCalls + o.calls;
    long started = 0;
    auto fail = [&](const std::string& why) {
        // A failure counts toward the phase that is running when it happens.
        ++(measuring ? r.failed : r.warmupFailed);
        if (r.firstError.empty()) {
            r.firstError = why;
        }
    };
    auto launch = [&](Connection& c) {
        // No new call is sent once total is reached or, while measuring, once the window has
        // closed. The connection then stays idle and the loop drains what is still in flight.
        if (started >= total || (measuring && Clock::now() >= end)) {
            return;
        }
        // The timestamp is taken before the send, so the latency includes the send.
        c.sent = Clock::now();
        if (sendAll(c.fd, frame)) {
            ++started;
            ++inFlight;
        } else {
            fail("the host closed the connection");
        }
    };
    for (auto& c : connections) {
        launch(c);
    }
    std::vector<epoll_event> events(connections.size());
    char buffer[65536];
    // Bounded in time: the run's seconds plus a grace for the warm-up and the last replies.
    const auto hardEnd = end + std::chrono::seconds(30);
    // Runs while any call is outstanding. The 1000 ms wait lets the hardEnd check run even when no
    // event arrives.
    while (inFlight > 0 && Clock::now() < hardEnd) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 1000);
        for (int e = 0; e < n; ++e) {
            Connection& c = connections[events[e].data.u64];
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            // On EOF or error, the call on this connection counts as failed and the connection
            // leaves epoll, so it gets no further calls.
            if (got <= 0) {
                fail("the host closed the connection");
                --inFlight;
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
                continue;
            }
            c.in.append(buffer, static_cast<std::size_t>(got));
            wire::FrameHeader h;
            // A reply counts as whole once the buffer holds the header plus bodyLength bytes.
            if (c.in.size() < wire::kHeaderBytes ||
                wire::decodeHeader(c.in, limits, h) != wire::DecodeError::None ||
                c.in.size() < wire::kHeaderBytes + h.bodyLength) {
                continue; // the reply is not complete yet
            }
            const auto now = Clock::now();
            // The first body byte is the status; zero means success.
            const auto status = static_cast<unsigned char>(c.in[wire::kHeaderBytes]);
            // Clearing the whole buffer relies on each connection having only one call, and so one
            // reply, outstanding.
            c.in.clear();
            --inFlight;
            ++answered;
            if (status != 0) {
                fail("reply status " + std::to_string(status));
            } else if (measuring) {
                r.latencies.push_back(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now - c.sent).count());
            }
            // The warm-up ends only when every warm-up call is answered and none is outstanding,
            // so no warm-up reply can be timed as a measured one.
            if (!measuring && answered >= warmupCalls && inFlight == 0) {
                measuring = true;
                if (warmedUp) {
                    warmedUp();
                }
                start = Clock::now();
                end = start + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(o.seconds));
                for (auto& other : connections) {
                    launch(other);
                }
                continue;
            }
            // Once the warm-up quota is sent, connections that answer stay idle until the last
            // warm-up reply arrives.
            if (!measuring && started >= warmupCalls) {
                continue; // the warm-up ends once all of its calls are answered
            }
            launch(c);
        }
    }
    // Calls still outstanding when the loop ends at hardEnd are counted as measured failures.
    r.failed += inFlight; // never answered
    // Spans from the start of measuring to the loop's end, including the drain of the last
    // replies.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& c : connections) {
        ::close(c.fd);
    }
    ::close(epoll);
    return r;
}

} // namespace moxe::bench
