// Connecting through an ordered list of endpoints, and the socket that met itself.
#include "platform/tcp_failover.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using moxe::platform::connectedToItself;
using moxe::platform::ConnectFailure;
using moxe::platform::connectFirst;

// IPv4 loopback address in network byte order; port 0 lets bind choose a free port.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket on a free loopback port.
struct Listening {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    // Binding to port 0 lets the kernel pick the port, which getsockname reads back into port. The
    // socket is closed with the object.
    Listening() {
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 8), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listening() { ::close(fd); }
};

// Binding first fixes the local address, and connecting to that same address makes the socket both
// ends of one connection. connectedToItself must report that case, and must not report a normal
// connection made by connectFirst.
TEST(TcpFailover, ASocketThatMetItselfIsTold) {
    // Bound to a port and connected to that same port: TCP's simultaneous open with itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(connectedToItself(fd));
    ::close(fd);

    Listening host;
    auto c = connectFirst({{"127.0.0.1", host.port}}, std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(c.tcp.ok());
    EXPECT_FALSE(connectedToItself(c.tcp.fd));
    ::close(c.tcp.fd);
}

// connectFirst tries the endpoints in order and reports in r.endpoint the index of the one that
// connected.
TEST(TcpFailover, TakesTheFirstEndpointThatAccepts) {
    Listening a, b;
    // No listener holds a port from freePort, so connecting to it is refused.
    const int dead = moxe::test::freePort();
    // Each case gets a fresh one-second deadline, so time spent on earlier cases does not shorten
    // later ones.
    const auto deadline = [] {
        return std::chrono::steady_clock::now() + 1s;
    };
    // A refusal or a bad port moves on to the next endpoint. When every endpoint refuses the
    // failure is Refused, and an empty list reports UnknownHost.
    struct Case {
        const char* what;
        std::vector<moxe::platform::Endpoint> endpoints;
        int endpoint; // -1: none accepts
        ConnectFailure failure;
    } cases[] = {
        {"first accepts", {{"127.0.0.1", a.port}, {"127.0.0.1", b.port}}, 0, ConnectFailure::None},
        {"first refuses", {{"127.0.0.1", dead}, {"localhost", b.port}}, 1, ConnectFailure::None},
        {"bad port first", {{"127.0.0.1", 0}, {"127.0.0.1", b.port}}, 1, ConnectFailure::None},
        {"all refuse", {{"127.0.0.1", dead}, {"127.0.0.1", dead}}, -1, ConnectFailure::Refused},
        {"none given", {}, -1, ConnectFailure::UnknownHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = connectFirst(c.endpoints, deadline());
        if (c.endpoint < 0) {
            EXPECT_FALSE(r.tcp.ok());
            EXPECT_EQ(r.tcp.failure, c.failure);
            continue;
        }
        ASSERT_TRUE(r.tcp.ok());
        EXPECT_EQ(r.endpoint, static_cast<std::size_t>(c.endpoint));
        ::close(r.tcp.fd);
    }
}

} // namespace
