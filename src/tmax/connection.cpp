#include "tmax/connection.h"

#include "platform/tcp_connect.h"
#include "tmax/tmax.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::tmax {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

} // namespace

int Connection::open(const std::string& host, int port, std::chrono::milliseconds timeout) {
    return open(std::vector<platform::Endpoint>{{host, port}}, timeout);
}

int Connection::open(const std::vector<platform::Endpoint>& endpoints,
                     std::chrono::milliseconds timeout) {
    close();
    const platform::TcpConnection c = platform::connectFirst(endpoints, Clock::now() + timeout).tcp;
    if (!c.ok()) {
        return c.failure == platform::ConnectFailure::TimedOut ? TPETIME : TPESYSTEM;
    }
    fd_ = c.fd;
    waitLimit_ = std::chrono::milliseconds(0);
    lastUse_ = Clock::now();
    return 0;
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
    if (fd_ < 0 || available() != 0) {
        return true;
    }
    if (Clock::now() - lastUse_ < std::chrono::milliseconds(50)) {
        return false;
    }
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    const int rc = ::poll(&p, 1, 0);
    return rc != 0; // readable, hung up or failed: nothing is expected on an idle connection
}

bool Connection::limitWaits(Deadline deadline) noexcept {
    using std::chrono::milliseconds;
    milliseconds wanted{0};
    if (deadline) {
        wanted = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
        if (wanted <= milliseconds(0)) {
            return false;
        }
    }
    // The timeout set for an earlier call usually fits this one: the socket is only touched
    // when the time left is shorter by more than the slack, or when the limit is to go.
    constexpr milliseconds kSlack{20};
    const bool fits = deadline ? waitLimit_ != milliseconds(0) && waitLimit_ <= wanted + kSlack
                               : waitLimit_ == milliseconds(0);
    if (fits) {
        return true;
    }
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wanted.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(wanted.count() % 1000 * 1000);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    waitLimit_ = wanted;
    return true;
}

int Connection::sendAll(std::string_view bytes, Deadline deadline) noexcept {
    while (!bytes.empty()) {
        if (!limitWaits(deadline)) {
            return TPETIME;
        }
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue; // interrupted, or the socket's timeout: the deadline decides
        }
        return TPESYSTEM;
    }
    lastUse_ = Clock::now();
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
    if (in_.size() < kReadChunk) {
        in_.resize(kReadChunk);
    }
    while (have_ < n) {
        if (have_ == in_.size()) {
            // Room for what has arrived, doubling up to the announced size: a length that lies
            // costs nothing until the bytes are really there.
            in_.resize(std::min(in_.size() * 2, n));
        }
        if (!limitWaits(deadline)) {
            return TPETIME;
        }
        // A blocking receive: the reply wakes this thread directly.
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
    lastUse_ = Clock::now();
    return 0;
}

void Connection::consume(std::size_t n) noexcept {
    start_ += std::min(n, available());
    if (start_ == have_) {
        start_ = have_ = 0;
        if (in_.size() > 16 * kReadChunk) {
            std::vector<char>().swap(in_); // a large reply's room is not kept between calls
        }
    }
}

} // namespace moxe::tmax
