#include "txclient/tcp_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::txclient {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the non-blocking connect on `fd` completes or `deadline` passes; true when the
// connection stands.
bool awaitConnect(int fd, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            left = std::chrono::milliseconds(0);
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return false;
        return err == 0;
    }
}

} // namespace

TcpClient::~TcpClient() {
    Disconnect();
}

bool TcpClient::Connect(std::int32_t timeoutMs) {
    Disconnect();
    if (host_.empty() || port_ < 1 || port_ > 65535)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port_);
    if (::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return false;

    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc == 0 || (errno == EINPROGRESS && awaitConnect(fd, deadline)))
            fd_ = fd;
        else
            ::close(fd);
        if (Clock::now() >= deadline)
            break;
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
}

void TcpClient::Disconnect() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace moxe::txclient
