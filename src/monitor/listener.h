#pragma once
// The host's listener: it accepts connections on the control thread, hands each to the least
// busy worker and keeps the connection limit. At the limit the connection idle for longest is
// closed to admit the new one; only when none is idle is the new one refused with TPELIMIT.
// It also knows every open connection, for the stop.
#include "monitor/session.h"
#include "monitor/worker_pool.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace moxe::monitor {

// Makes the session of an accepted connection (plain TCP, or a secure stream over it).
using SessionFactory = std::function<std::shared_ptr<SessionBase>(SessionContext&, WorkerThread&,
                                                                  asio::ip::tcp::socket)>;

// Sessions over plain TCP.
SessionFactory plainSessions();
// Sessions over TLS with `context` (tls_stream.cpp), which must outlive them.
SessionFactory tlsSessions(asio::ssl::context& context);

class Listener {
public:
    // `control` runs the accepting; `context` and `workers` must outlive the listener.
    // Sets context.ended to its own bookkeeping.
    Listener(asio::io_context& control, SessionContext& context, WorkerPool& workers,
             SessionFactory factory);

    // Binds and listens. Throws std::runtime_error when the address cannot be used.
    void open(const std::string& address, int port);
    // Accepts connections until stop (on the control loop).
    void startAccepting();
    // Stops accepting and asks every connection to stop once its call is answered;
    // `allEnded` runs on the control loop after the last one has ended (at once when none is
    // open). Returns the number of connections that were open. Control loop only.
    std::size_t stop(std::function<void()> allEnded);

    std::string address() const { return address_; }
    int port() const { return port_; }
    // Open connections at this moment; any thread.
    std::size_t connections();

private:
    struct Entry {
        std::weak_ptr<SessionBase> session;
        WorkerThread* worker;
        bool evicting = false;
    };

    void acceptNext();
    void accepted(WorkerThread& worker, asio::ip::tcp::socket socket);
    void acceptFailed(const asio::error_code& ec);
    // The open connection idle for longest that is not being evicted yet; under mutex_.
    std::shared_ptr<SessionBase> longestIdle();
    void ended(SessionBase& session);

    asio::io_context& control_;
    SessionContext& context_;
    WorkerPool& workers_;
    SessionFactory factory_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retryTimer_;
    std::string address_;
    int port_ = 0;
    // Warnings about failed accepts, at most one per interval (a full descriptor table fails
    // every attempt).
    std::chrono::steady_clock::time_point lastAcceptWarning_{};
    std::size_t acceptFailures_ = 0;

    std::mutex mutex_;
    std::unordered_map<SessionBase*, Entry> sessions_; // under mutex_
    std::size_t evicting_ = 0;                         // under mutex_
    bool stopping_ = false;                            // under mutex_
    std::function<void()> allEnded_;                   // under mutex_
};

} // namespace moxe::monitor
