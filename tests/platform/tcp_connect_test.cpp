// The one TCP connect with a deadline, against real loopback listeners.
#include "platform/tcp_connect.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

using moxe::platform::ConnectFailure;
using moxe::platform::connectTcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listener on a free loopback port. With `fill`, its accept queue (backlog 0) is filled, so
// the kernel drops further SYNs and a connect waits until its own deadline.
class Listener {
public:
    explicit Listener(bool fill) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, fill ? 0 : 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(a.sin_port);
        if (!fill)
            return;
        // One connection that stands fills the queue of a backlog of 0.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in to = loopback(port_);
        ::connect(filler_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd p{filler_, POLLOUT, 0};
        if (::poll(&p, 1, 5000) != 1)
            throw std::runtime_error("the filler did not connect");
    }
    ~Listener() {
        if (filler_ >= 0)
            ::close(filler_);
        ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    int filler_ = -1;
};

TEST(TcpConnect, ConnectsToAListenerAndHandsOverABlockingSocket) {
    Listener listener(false);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        const auto c = connectTcp(host, listener.port(), Clock::now() + 2s);
        ASSERT_TRUE(c.ok());
        EXPECT_EQ(c.failure, ConnectFailure::None);
        EXPECT_EQ(::fcntl(c.fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(c.fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(c.fd);
    }
}

TEST(TcpConnect, EachFailureIsNamedAndLeavesNoDescriptor) {
    const struct {
        const char* what;
        const char* host;
        int port;
        ConnectFailure failure;
    } cases[] = {
        {"nothing listening", "127.0.0.1", moxe::test::freePort(), ConnectFailure::Refused},
        {"unknown host", "no-such-host.invalid", 80, ConnectFailure::UnknownHost},
        {"no address", "999.1.1.1", 80, ConnectFailure::UnknownHost},
        {"empty host", "", 80, ConnectFailure::UnknownHost},
        {"port zero", "127.0.0.1", 0, ConnectFailure::BadPort},
        {"port too large", "127.0.0.1", 65536, ConnectFailure::BadPort},
        {"negative port", "127.0.0.1", -1, ConnectFailure::BadPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = connectTcp(c.host, c.port, Clock::now() + 1s);
        EXPECT_EQ(result.fd, -1);
        EXPECT_EQ(result.failure, c.failure);
    }
}

TEST(TcpConnect, GivesUpAtTheDeadline) {
    Listener busy(true);
    const auto start = Clock::now();
    const auto c = connectTcp("127.0.0.1", busy.port(), start + 300ms);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(c.fd, -1);
    EXPECT_EQ(c.failure, ConnectFailure::TimedOut);
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 10s);
}

} // namespace
