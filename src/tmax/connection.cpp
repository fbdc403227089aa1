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

int Connection::open(const std::string& host, int port, std::chrono::milliseconds timeout,
                     const TlsSettings& tls) {
    return open(std::vector<platform::Endpoint>{{host, port}}, timeout, tls);
}

int Connection::open(const std::vector<platform::Endpoint>& endpoints,
                     std::chrono::milliseconds timeout, const TlsSettings& tls) {
    close();
    failure_.clear();
    const Clock::time_point deadline = Clock::now() + timeout;
    const platform::EndpointConnection reached = platform::connectFirst(endpoints, deadline);
    const platform::TcpConnection& c = reached.tcp;
    if (!c.ok()) {
        return c.failure == platform::ConnectFailure::TimedOut ? TPETIME : TPESYSTEM;
    }
    if (tls.enabled()) {
        TlsLink::Result secured = TlsLink::handshake(c.fd, tls, endpoints[reached.endpoint].host,
                                                     endpoints[reached.endpoint].port, deadline);
        if (!secured.link) {
            ::close(c.fd);
            failure_ = std::move(secured.reason);
            return secured.error;
        }
        tls_ = std::move(secured.link);
    }
    fd_ = c.fd;
    waitLimit_ = std::chrono::milliseconds(0);
    lastUse_ = Clock::now();
    return 0;
}

void Connection::close() noexcept {
    tls_.reset(); // before its socket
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
    if (tls_) {
        return tls_->stale();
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
    failure_.clear();
    while (!bytes.empty()) {
        if (!limitWaits(deadline)) {
            return TPETIME;
        }
        const ssize_t n = sendSome(bytes.data(), bytes.size());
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
        const ssize_t got = receiveSome(in_.data() + have_, in_.size() - have_);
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

ssize_t Connection::sendSome(const char* data, std::size_t n) noexcept {
    if (!tls_) {
        return ::send(fd_, data, n, MSG_NOSIGNAL);
    }
    const ssize_t sent = tls_->write(data, n);
    if (sent < 0 && errno != EAGAIN) {
        failure_ = tls_->failure();
    }
    return sent;
}

ssize_t Connection::receiveSome(char* data, std::size_t n) noexcept {
    if (!tls_) {
        return ::recv(fd_, data, n, 0);
    }
    const ssize_t got = tls_->read(data, n);
    if (got < 0 && errno != EAGAIN) {
        failure_ = tls_->failure();
    }
    return got;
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
