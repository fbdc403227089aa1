/*
 * Measures the bare loopback round trip of an echo call. A listener takes an ephemeral port, a
 * forked child answers each frame it reads with the same reply frame, and the parent times
 * write-then-read pairs. Frames are split only by the length at byte 8 of the 16-byte header. The
 * child leaves its loop when the parent closes its socket, and the parent reaps it before
 * computing the figures.
 */
#include "pingpong.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace moxe::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Repeats recv until n bytes arrive. It returns false on EOF or error, leaving the buffer partly
// filled.
bool readAll(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) {
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one frame: the 16-byte header, then the body its length announces.
bool readFrame(int fd, std::string& buffer) {
    buffer.resize(16);
    if (!readAll(fd, buffer.data(), 16)) {
        return false;
    }
    std::uint32_t length;
    // The 4 bytes at offset 8 are copied as they stand into the body length.
    std::memcpy(&length, buffer.data() + 8, 4);
    buffer.resize(16 + length);
    return readAll(fd, buffer.data() + 16, length);
}

} // namespace

Figures pingPong(long calls, double seconds) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding port 0 lets the kernel pick a free port. getsockname writes it back into `a`, which
    // the client then connects to.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        throw std::runtime_error("ping-pong cannot listen");
    }
    const int one = 1;
    const pid_t server = fork();
    // Child: serves one connection and _exits, so the parent's state is never unwound in the
    // child.
    if (server == 0) {
        const int c = ::accept(listener, nullptr, nullptr);
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string reply = echoReplyFrame(1);
        std::string in;
        while (readFrame(c, in) && writeAll(c, reply)) {
        }
        _exit(0);
    }
    ::close(listener);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("ping-pong cannot connect");
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string request = echoRequestFrame(1);
    std::string in;
    std::vector<std::int64_t> latencies;
    latencies.reserve(static_cast<std::size_t>(calls));
    // 200 untimed round trips; their results are not checked.
    for (int i = 0; i < 200; ++i) { // warm up
        writeAll(fd, request);
        readFrame(fd, in);
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (long i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        // Stops at the deadline, after `calls` round trips, or at the first failed write or read.
        // Only completed round trips are recorded.
        if (t0 >= end || !writeAll(fd, request) || !readFrame(fd, in)) {
            break;
        }
        latencies.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    }
    // Covers only the timed loop, excluding the warm-up.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    int status = 0;
    // Closing fd makes the child's readFrame fail, so the child exits and waitpid returns.
    waitpid(server, &status, 0);
    return figures(latencies, elapsed);
}

} // namespace moxe::bench
