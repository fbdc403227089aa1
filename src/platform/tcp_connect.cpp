/*
 * Resolves a host and tries its addresses in turn with non-blocking connects. poll bounds each
 * connect by the one shared deadline. The first connected socket is switched back to blocking mode
 * and returned. A refused address moves the search on to the next one, while a timeout ends the
 * search.
 */
#include "platform/tcp_connect.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::platform {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) noexcept {
    // Rounds up, so 0.3 ms left gives a 1 ms wait instead of 0. The value is clamped to INT_MAX
    // because poll takes an int timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits for the non-blocking connect on `fd` to finish; None when it stands.
ConnectFailure awaitConnect(int fd, Clock::time_point deadline) noexcept {
    pollfd p{fd, POLLOUT, 0};
    int rc = 0;
    do {
        // A deadline already past gives a zero timeout, so poll still reports a connect that has
        // already completed. After EINTR the wait is retried with the time then remaining.
        rc = ::poll(&p, 1, remainingMs(deadline));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        return ConnectFailure::TimedOut;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Once the socket is writable, SO_ERROR holds the connect's own result. A poll error and a
    // nonzero SO_ERROR are both reported as Refused.
    if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        return ConnectFailure::Refused;
    }
    return ConnectFailure::None;
}

TcpConnection connectOne(const addrinfo& ai, Clock::time_point deadline) noexcept {
    const int fd =
        ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
    if (fd < 0) {
        return {-1, ConnectFailure::System};
    }
    ConnectFailure failure = ConnectFailure::None;
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        // Any immediate failure other than EINPROGRESS counts as Refused, so connectTcp goes on to
        // the next address.
        failure = errno == EINPROGRESS ? awaitConnect(fd, deadline) : ConnectFailure::Refused;
    }
    if (failure != ConnectFailure::None) {
        ::close(fd);
        return {-1, failure};
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Connected: the callers' waits from here on are bounded by their own socket timeouts.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, ConnectFailure::None};
}

} // namespace

TcpConnection connectTcp(const std::string& host, int port, Clock::time_point deadline) noexcept {
    if (port < 1 || port > 65535) {
        return {-1, ConnectFailure::BadPort};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 ||
        list == nullptr) {
        return {-1, ConnectFailure::UnknownHost};
    }
    TcpConnection result{-1, ConnectFailure::Refused};
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        result = connectOne(*ai, deadline);
        // A timeout stops the loop because every later address would share the same spent
        // deadline. A refusal lets the next address try. The list is non-empty here, so the loop
        // runs at least once.
        if (result.ok() || result.failure == ConnectFailure::TimedOut) {
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

} // namespace moxe::platform
