#pragma once
// The secure link of a client connection: TLS (1.3, 1.2 at least) over a connected TCP socket,
// the monitor's certificate checked against the label's CA and the address dialled, this
// client's certificate presented when the label names one. Sessions are resumed across the
// connections of the process (one ticket kept per host, port and settings), so that an action
// that connects, calls and closes pays the full handshake only once.
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

typedef struct ssl_st SSL;

namespace moxe::tmax {

// The files of a label (TMAX_TLS_CA, TMAX_TLS_CERT, TMAX_TLS_KEY), already mapped to paths of
// the file system. No CA: plain TCP.
struct TlsSettings {
    std::string ca;
    std::string cert;
    std::string key;
    bool enabled() const noexcept { return !ca.empty(); }
    bool operator==(const TlsSettings&) const = default;
};

class TlsLink {
public:
    struct Result {
        std::unique_ptr<TlsLink> link; // set on success
        int error = 0;                 // else TPETIME or TPESYSTEM
        std::string reason;            // and a sentence naming the cause
    };
    // Runs the handshake on `fd` (connected, blocking; not owned) with the monitor that was
    // dialled as `host`:`port`, giving up at `deadline`. After a full handshake it also waits
    // (within the deadline) for the monitor's first message, since under TLS 1.3 that is where
    // a monitor that refuses this client's certificate says so.
    static Result handshake(int fd, const TlsSettings& settings, const std::string& host, int port,
                            std::chrono::steady_clock::time_point deadline);

    ~TlsLink();
    TlsLink(const TlsLink&) = delete;
    TlsLink& operator=(const TlsLink&) = delete;

    // Like send and recv on a blocking socket with timeouts: bytes moved (> 0); 0 from read
    // when the monitor closed the link; -1 with errno EAGAIN when the socket's timeout ran out
    // (call again), or -1 with another errno for a failure, whose cause failure() then names.
    ssize_t write(const char* data, std::size_t n) noexcept;
    ssize_t read(char* data, std::size_t n) noexcept;
    // True when the monitor has closed the link or sent something unasked. Messages of the
    // link itself (a new session ticket) are taken in passing and do not count.
    bool stale() noexcept;
    // Why the last read or write failed; empty when it did not or no cause is known.
    const std::string& failure() const noexcept { return failure_; }
    // True when this link resumed an earlier session (no certificate exchange).
    bool resumed() const noexcept;

    class Context;

private:
    TlsLink(int fd, std::shared_ptr<Context> context, std::string sessionKey);
    friend struct TlsCallbacks;
    // Reads the link's own messages without blocking; false when the link failed or closed.
    bool takePending(bool& gotData) noexcept;
    int fd_;
    std::shared_ptr<Context> context_;
    std::string sessionKey_;
    SSL* ssl_ = nullptr;
    bool gotTicket_ = false;
    std::string failure_;
};

} // namespace moxe::tmax
