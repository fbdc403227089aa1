#include "tmax/connection.h"

#include "tmax/tmax.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::tmax {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

int remainingMs(Deadline deadline) noexcept {
    if (!deadline) {
        return -1;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

int connectOne(const addrinfo* ai, Deadline deadline) noexcept {
    const int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
        return -TPESYSTEM;
    }
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            const int ms = remainingMs(deadline);
            if (ms == 0) {
                ::close(fd);
                return -TPETIME;
            }
            rc = ::poll(&p, 1, ms);
            if (rc < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        if (rc == 0) {
            ::close(fd);
            return -TPETIME;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return -TPESYSTEM;
        }
    } else if (rc != 0) {
        ::close(fd);
        return -TPESYSTEM;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

int Connection::open(const std::string& host, int port, std::chrono::milliseconds timeout) {
    close();
    const Deadline deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr) {
        return TPESYSTEM;
    }
    int result = TPESYSTEM;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        const int fd = connectOne(ai, deadline);
        if (fd >= 0) {
            fd_ = fd;
            result = 0;
            break;
        }
        result = -fd;
        if (result == TPETIME) {
            break;
        }
    }
    ::freeaddrinfo(list);
    start_ = have_ = 0;
    return result;
}

void Connection::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    start_ = have_ = 0;
    if (in_.size() > kReadChunk) {
        std::vector<char>().swap(in_); // a large reply's room is not kept for small calls
    }
}

bool Connection::stale() noexcept {
    if (fd_ < 0) {
        return true;
    }
    if (available() != 0) {
        return true;
    }
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    const int rc = ::poll(&p, 1, 0);
    return rc != 0; // readable, hung up or failed: nothing is expected on an idle connection
}

int Connection::waitFor(short events, Deadline deadline) noexcept {
    pollfd p{fd_, events, 0};
    for (;;) {
        const int ms = remainingMs(deadline);
        if (ms == 0) {
            return TPETIME;
        }
        const int rc = ::poll(&p, 1, ms);
        if (rc > 0) {
            return 0;
        }
        if (rc == 0) {
            return TPETIME;
        }
        if (errno != EINTR) {
            return TPESYSTEM;
        }
    }
}

int Connection::sendAll(std::string_view bytes, Deadline deadline) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int e = waitFor(POLLOUT, deadline); e != 0) {
                return e;
            }
            continue;
        }
        return TPESYSTEM;
    }
    return 0;
}

int Connection::receive(std::size_t n, Deadline deadline) {
    if (available() >= n) {
        return 0;
    }
    if (start_ != 0) {
        std::memmove(in_.data(), in_.data() + start_, have_ - start_);
        have_ -= start_;
        start_ = 0;
    }
    if (in_.size() < n) {
        in_.resize(std::max(n, kReadChunk));
    } else if (in_.size() < kReadChunk) {
        in_.resize(kReadChunk);
    }
    while (have_ < n) {
        if (const int e = waitFor(POLLIN, deadline); e != 0) {
            return e;
        }
        const ssize_t got = ::recv(fd_, in_.data() + have_, in_.size() - have_, 0);
        if (got > 0) {
            have_ += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return TPESYSTEM; // closed by the peer, or failed
    }
    return 0;
}

void Connection::consume(std::size_t n) noexcept {
    start_ += std::min(n, available());
    if (start_ == have_) {
        start_ = have_ = 0;
    }
}

} // namespace moxe::tmax
