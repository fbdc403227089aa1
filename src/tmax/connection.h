#pragma once
// One TCP connection of a client thread to the monitor, with deadlines on every wait.
#include "platform/tcp_failover.h"
#include "tmax/tls.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::tmax {

using Clock = std::chrono::steady_clock;
// No deadline: wait as long as it takes (TPNOTIME).
using Deadline = std::optional<Clock::time_point>;

class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to host:port (a name or an address), giving up after `timeout`; with `tls`
    // enabled the secure handshake is part of the connect and of its timeout. 0 on success,
    // else an error number: TPETIME for the timeout, TPESYSTEM when refused or unknown, or
    // when the handshake failed (failure() says why).
    [[nodiscard]] int open(const std::string& host, int port, std::chrono::milliseconds timeout,
                           const TlsSettings& tls = {});
    // Connects to the first of `endpoints` (a host, then its backup) that accepts, all within
    // `timeout` (see platform::connectFirst), then secures the link as above with the name of
    // the endpoint reached. Only the TCP connect fails over: a refused handshake ends the open.
    [[nodiscard]] int open(const std::vector<platform::Endpoint>& endpoints,
                           std::chrono::milliseconds timeout, const TlsSettings& tls = {});
    bool isOpen() const noexcept { return fd_ >= 0; }
    void close() noexcept;
    // True when the peer has closed the connection or sent something unasked (an idle
    // connection that the host dropped): such a connection must not carry a new request.
    // A connection that carried a call within the last 50 ms is taken as sound without a
    // look (the host never drops one that soon), so calls in quick succession pay nothing.
    bool stale() noexcept;

    // Sends every byte. 0, or TPETIME / TPESYSTEM.
    [[nodiscard]] int sendAll(std::string_view bytes, Deadline deadline) noexcept;
    // Makes at least `n` received bytes available at data(). 0, or TPETIME / TPESYSTEM (the
    // peer closed or the connection failed).
    [[nodiscard]] int receive(std::size_t n, Deadline deadline);
    const char* data() const noexcept { return in_.data() + start_; }
    std::size_t available() const noexcept { return have_ - start_; }
    // Drops `n` bytes from the front of the received ones.
    void consume(std::size_t n) noexcept;
    // Why the secure link failed in the last open, send or receive; empty when it did not (or
    // the connection is plain TCP).
    const std::string& failure() const noexcept { return failure_; }
    bool secure() const noexcept { return tls_ != nullptr; }
    // True when the secure link resumed an earlier session (no certificate exchange).
    bool resumed() const noexcept { return tls_ != nullptr && tls_->resumed(); }

private:
    // Makes blocking sends and receives give up at `deadline` (within a few milliseconds).
    // False when the deadline has passed.
    bool limitWaits(Deadline deadline) noexcept;

    ssize_t sendSome(const char* data, std::size_t n) noexcept;
    ssize_t receiveSome(char* data, std::size_t n) noexcept;

    int fd_ = -1;
    std::unique_ptr<TlsLink> tls_; // set on a secure connection, over fd_
    std::string failure_;
    // The socket's send and receive timeout in force; 0: none.
    std::chrono::milliseconds waitLimit_{0};
    Clock::time_point lastUse_{};
    std::vector<char> in_;
    std::size_t start_ = 0;
    std::size_t have_ = 0;
};

} // namespace moxe::tmax
