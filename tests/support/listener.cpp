/*
 * Opens a loopback TCP listener on a port the kernel picks. In fill mode it also makes one
 * connection to itself so that the accept queue is taken. acceptAndDrain then serves one client,
 * so tests can check how much a client sent.
 */
#include "support/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::test {

namespace {
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}
} // namespace

Listener::Listener(bool fill) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; getsockname below reads the port it chose.
    sockaddr_in a = loopback(0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, fill ? 0 : 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (!fill)
        return;
    // With a backlog of 0 the kernel queues one connection; once it stands, the next SYNs
    // are dropped, so connects after it wait until their own time limit.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(port_);
    ::connect(filler_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // The connect is non-blocking; POLLOUT within 5 s means the handshake finished and the
    // connection now sits in the queue.
    pollfd p{filler_, POLLOUT, 0};
    if (::poll(&p, 1, 5000) != 1)
        throw std::runtime_error("the queue of the listener could not be filled");
}

Listener::~Listener() {
    if (filler_ >= 0)
        ::close(filler_);
    if (fd_ >= 0)
        ::close(fd_);
}

int Listener::acceptAndDrain() {
    pollfd p{fd_, POLLIN, 0};
    // Waits at most one second for a connection; reading also stops after one second of silence,
    // not only when the peer closes.
    if (::poll(&p, 1, 1000) <= 0)
        return -1;
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0)
        return -1;
    int total = 0;
    char buf[256];
    for (;;) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 1000) <= 0)
            break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0)
            break;
        total += static_cast<int>(n);
    }
    ::close(c);
    return total;
}

} // namespace moxe::test
