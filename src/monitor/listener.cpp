/*
 * Accepts connections on the control loop and binds each socket to the least busy worker's
 * io_context before it exists. It wraps each socket in a session through the factory and keeps the
 * connection limit, evicting the longest-idle session to make room. A table guarded by `mutex_`
 * holds a weak pointer and worker for each admitted session. That table, with `evicting_`,
 * `stopping_` and `allEnded_`, is the state shared between the control loop and the workers, which
 * report ends through `context.ended`. Failed accepts retry every 100 ms.
 */
#include "monitor/listener.h"

#include "monitor/plain_stream.h"
#include "tmax/tmax.h"

#include <asio/post.hpp>

namespace moxe::monitor {

namespace {
using asio::ip::tcp;
constexpr auto kAcceptWarningInterval = std::chrono::seconds(10);
} // namespace

SessionFactory plainSessions() {
    return [](SessionContext& context, WorkerThread& worker, tcp::socket socket) {
        return std::make_shared<Session<PlainStream>>(context, worker.worker,
                                                      PlainStream(std::move(socket)));
    };
}

Listener::Listener(asio::io_context& control, SessionContext& context, WorkerPool& workers,
                   SessionFactory factory)
    : control_(control), context_(context), workers_(workers), factory_(std::move(factory)),
      acceptor_(control), retryTimer_(control) {
    // Every session reports its end through this shared hook, which keeps the table and the
    // per-worker counts correct.
    context_.ended = [this](SessionBase& s) {
        ended(s);
    };
}

void Listener::open(const std::string& address, int port) {
    asio::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        throw std::runtime_error("not an IP address to listen on: " + address);
    }
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) {
        // Each step runs only if the previous one succeeded, so the first error is the one
        // reported. reuse_address lets a restarted host bind while old connections linger in
        // TIME_WAIT.
        acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor_.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 ec.message());
    }
    // The address and port are read back from the socket, so port 0 reports the port the system
    // chose.
    const auto bound = acceptor_.local_endpoint();
    address_ = bound.address().to_string();
    port_ = bound.port();
}

void Listener::startAccepting() {
    // Posting makes accepting begin on the control loop whichever thread calls this.
    asio::post(control_, [this] { acceptNext(); });
}

void Listener::acceptNext() {
    // The socket belongs to the worker's loop from the start, so that it never changes threads.
    WorkerThread& worker = workers_.leastBusy();
    acceptor_.async_accept(worker.io,
                           [this, &worker](const asio::error_code& ec, tcp::socket socket) {
                               // An aborted accept or a closed acceptor means a stop is under way,
                               // so no further accept is chained.
                               if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
                                   return;
                               }
                               if (ec) {
                                   acceptFailed(ec);
                                   return;
                               }
                               accepted(worker, std::move(socket));
                               // The next accept is chained only after a success; the failure path
                               // re-arms through the retry timer instead.
                               acceptNext();
                           });
}

void Listener::acceptFailed(const asio::error_code& ec) {
    // Out of descriptors and the like: try again shortly instead of spinning, and say so
    // now and then rather than ten times a second.
    ++acceptFailures_;
    const auto now = std::chrono::steady_clock::now();
    // The first failure warns at once, since `lastAcceptWarning_` starts at the clock's epoch.
    // Later warnings come at most every 10 s and report the number of failures since the last one,
    // after which the count restarts.
    if (now - lastAcceptWarning_ >= kAcceptWarningInterval) {
        context_.log.warn("accept: " + ec.message() + " (" + std::to_string(acceptFailures_) +
                          " failed attempts)");
        lastAcceptWarning_ = now;
        acceptFailures_ = 0;
    }
    retryTimer_.expires_after(std::chrono::milliseconds(100));
    retryTimer_.async_wait([this](const asio::error_code& e) {
        if (!e) {
            acceptNext();
        }
    });
}

void Listener::accepted(WorkerThread& worker, tcp::socket socket) {
    asio::error_code ignored;
    // no_delay lets small reply frames leave without waiting to be merged.
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<SessionBase> session;
    try {
        // The session is made outside the lock. If the factory throws, the connection is logged
        // and dropped.
        session = factory_(context_, worker, std::move(socket));
    } catch (const std::exception& e) {
        context_.log.warn(std::string("cannot serve a connection: ") + e.what());
        return;
    }
    std::shared_ptr<SessionBase> victim;
    bool admit = true;
    {
        std::lock_guard lock(mutex_);
        // After a stop begins, a late connection is neither counted nor started.
        if (stopping_) {
            return;
        }
        // Sessions already chosen for eviction do not count toward the limit. For example, with a
        // limit of 10, 10 entries and 1 evicting, 9 < 10, so the newcomer is admitted without a
        // new victim.
        if (sessions_.size() - evicting_ >= context_.config.maxConnections) {
            victim = longestIdle();
            admit = victim != nullptr;
        }
        if (admit) {
            // The newcomer is counted at once while its victim is still in the table, so the table
            // can briefly hold the limit plus the sessions being evicted.
            sessions_.emplace(session.get(), Entry{session, &worker});
            ++worker.sessions;
        }
    }
    if (victim) {
        // This is called outside `mutex_`, after the newcomer is already registered.
        victim->evictIfIdle();
    }
    if (admit) {
        session->start();
    } else {
        context_.log.warn("connection refused: " + std::to_string(context_.config.maxConnections) +
                          " connections open, none idle");
        // A refused session is never entered in the table, which is why `ended` may not find it.
        session->refuse(TPELIMIT); // owned by its pending handlers until it is answered
    }
}

std::shared_ptr<SessionBase> Listener::longestIdle() {
    Entry* best = nullptr;
    // Only sessions whose `idleSince` is below kNotIdle can be chosen, and the earliest one wins.
    auto bestSince = SessionBase::kNotIdle;
    std::shared_ptr<SessionBase> victim;
    for (auto& [raw, entry] : sessions_) {
        if (entry.evicting) {
            continue;
        }
        // Sessions whose weak pointer has expired are skipped.
        auto session = entry.session.lock();
        if (session && session->idleSince() < bestSince) {
            best = &entry;
            bestSince = session->idleSince();
            victim = std::move(session);
        }
    }
    if (best != nullptr) {
        // The mark keeps a session from being chosen twice and adds it to `evicting_`.
        best->evicting = true;
        ++evicting_;
    }
    return victim;
}

void Listener::ended(SessionBase& session) {
    std::function<void()> done;
    {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(&session);
        if (it == sessions_.end()) {
            return; // a refused connection, never counted
        }
        --it->second.worker->sessions;
        if (it->second.evicting) {
            --evicting_;
        }
        sessions_.erase(it);
        // The callback is taken out under the lock but posted after the lock is released, so it
        // runs on the control loop exactly once.
        if (stopping_ && sessions_.empty()) {
            done = std::move(allEnded_);
            allEnded_ = nullptr;
        }
    }
    if (done) {
        asio::post(control_, std::move(done));
    }
}

std::size_t Listener::stop(std::function<void()> allEnded) {
    asio::error_code ignored;
    // Closing the acceptor aborts the pending accept. Cancelling the timer prevents a retry from
    // reopening the accept chain.
    acceptor_.close(ignored);
    retryTimer_.cancel();
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Live sessions are collected under the lock. `requestStop` is then called outside
        // `mutex_`, which `ended` also takes.
        for (auto& [raw, entry] : sessions_) {
            if (auto session = entry.session.lock()) {
                open.push_back(std::move(session));
            }
        }
        if (sessions_.empty()) {
            // With no connections open, `allEnded` is posted at once instead of being stored.
            asio::post(control_, std::move(allEnded));
        } else {
            allEnded_ = std::move(allEnded);
        }
    }
    for (auto& session : open) {
        session->requestStop();
    }
    // This counts only the sessions that were still alive, which can be fewer than the table's
    // entries.
    return open.size();
}

std::size_t Listener::connections() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

} // namespace moxe::monitor
