// The one TCP connect with a deadline, against real loopback listeners.
#include "platform/tcp_connect.h"
#include "support/listener.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

using moxe::platform::ConnectFailure;
using moxe::platform::connectTcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using moxe::test::Listener;

// A literal address and a name that resolves to loopback must both connect. The returned socket is
// in blocking mode and marked close-on-exec, and the caller owns and closes it.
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

// The Listener built with true must not complete the connection. The call has to return TimedOut
// no sooner than the deadline, with 10 ms of slack, and well before 10 s.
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
