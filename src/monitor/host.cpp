#include "monitor/host.h"

#include "monitor/dispatch.h"
#include "tmax/tmax.h"
#include "wire/frame.h"

#include <asio.hpp>

#include <atomic>
#include <cstring>
#include <exception>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace moxe::monitor {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A connection's receive room while it waits for a call: small, so that idle connections cost
// little; it grows for a large frame and shrinks again after it.
constexpr std::size_t kIdleRoom = 4096;
constexpr std::size_t kKeepRoom = 64 * 1024;

// Reused per worker thread, so that a call allocates nothing once warm.
struct Scratch {
    wire::Request request;
    Outcome outcome;
};
thread_local Scratch tScratch;

const char* errorName(std::int32_t e) {
    switch (e) {
    case TPENOENT:
        return "TPENOENT";
    case TPELIMIT:
        return "TPELIMIT";
    case TPEPROTO:
        return "TPEPROTO";
    case TPESYSTEM:
        return "TPESYSTEM";
    case TPETIME:
        return "TPETIME";
    default:
        return "ERROR";
    }
}

} // namespace

class Session;

// A worker: one thread running its own event loop, which serves the connections given to it
// from their first byte to their last. Nothing of a connection is shared between threads, so
// a call costs no lock and no thread switch.
struct WorkerThread {
    Worker worker;
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::atomic<std::size_t> sessions{0};
    std::thread thread;
};

class Host::Impl {
public:
    Impl(Config config, const ServiceTable& services, AccessLog& log)
        : config_(std::move(config)), services_(services), log_(log), acceptor_(control_),
          retryTimer_(control_), stopTimer_(control_), signals_(control_) {
        limits_.maxFrameBytes = config_.maxFrameBytes;
    }

    void start();
    void stop();
    void wait();
    void acceptNext();
    void sessionEnded(Session* s, WorkerThread& worker);
    WorkerThread& leastBusyWorker();
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return sessions_.size();
    }

    Config config_;
    const ServiceTable& services_;
    AccessLog& log_;
    wire::Limits limits_;
    // The listener's loop: accepting, signals, the stop deadline. Calls never run here.
    asio::io_context control_{1};
    tcp::acceptor acceptor_;
    asio::steady_timer retryTimer_;
    asio::steady_timer stopTimer_;
    asio::signal_set signals_;
    bool handleSignals_ = false;
    std::thread controlThread_;
    std::vector<std::unique_ptr<WorkerThread>> workers_;
    std::mutex mutex_;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
    bool stopping_ = false; // under mutex_
    std::atomic<bool> stopAsked_{false};
    std::string address_;
    int port_ = 0;
};

// One client connection. Every handler runs on its worker's thread, which runs each call as
// soon as its frame is complete and answers it before it reads further.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Host::Impl& host, WorkerThread& worker, tcp::socket socket)
        : host_(host), worker_(worker), socket_(std::move(socket)), timer_(socket_.get_executor()) {
    }

    void start() {
        asio::error_code ignored;
        socket_.non_blocking(true, ignored); // replies are first tried without waiting
        in_.resize(kIdleRoom);
        setDeadline(host_.config_.idleTimeout);
        readMore();
    }

    // Refuses the connection with an error reply that is not about any call (call id 0).
    void refuse(std::int32_t error) {
        asio::error_code ignored;
        socket_.non_blocking(true, ignored);
        setDeadline(host_.config_.callTimeout);
        replyError(0, error);
    }

    tcp::socket::executor_type executor() { return socket_.get_executor(); }

    void requestStop() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->stopping_ = true;
            if (!self->busy_ && self->have_ == 0) {
                self->close();
            }
        });
    }

private:
    void setDeadline(std::chrono::milliseconds after) {
        deadline_ = Clock::now() + after;
        // The one pending wait checks the deadline when it fires; only an earlier deadline
        // needs a new wait.
        if (!timerArmed_ || deadline_ < timer_.expiry()) {
            armTimer();
        }
    }

    void armTimer() {
        timerArmed_ = true;
        const std::uint64_t generation = ++timerGeneration_;
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this(), generation](const asio::error_code& ec) {
            self->onTimer(ec, generation);
        });
    }

    void onTimer(const asio::error_code& ec, std::uint64_t generation) {
        if (ec || closed_ || generation != timerGeneration_) {
            return;
        }
        if (Clock::now() < deadline_) {
            armTimer();
            return;
        }
        timerArmed_ = false;
        host_.log_.info(
            std::string(have_ == 0 && !busy_ ? "idle connection closed" : "connection timed out") +
            peer());
        close();
    }

    // Reads what the socket has. The room grows with the bytes that actually arrive (doubling,
    // up to the frame's announced size), never to a size that a header merely announces.
    void readMore() {
        if (have_ == in_.size()) {
            in_.resize(std::min(in_.size() * 2, std::max(frameBytes_, in_.size() + kIdleRoom)));
        }
        socket_.async_read_some(
            asio::buffer(in_.data() + have_, in_.size() - have_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                self->onRead(ec, n);
            });
    }

    void onRead(const asio::error_code& ec, std::size_t n) {
        if (closed_) {
            return;
        }
        if (ec) {
            if (have_ != 0 && ec != asio::error::operation_aborted) {
                host_.log_.info("connection lost in the middle of a frame" + peer());
            }
            close();
            return;
        }
        if (have_ == 0) {
            setDeadline(host_.config_.callTimeout); // a frame has begun: it must arrive
        }
        have_ += n;
        processFrames();
    }

    // Runs every complete frame received, one after the other, then waits for more bytes.
    void processFrames() {
        for (;;) {
            if (have_ < wire::kHeaderBytes) {
                if (have_ == 0 && stopping_) {
                    close();
                    return;
                }
                readMore();
                return;
            }
            wire::FrameHeader header;
            const auto headerError =
                wire::decodeHeader(std::string_view(in_.data(), have_), host_.limits_, header);
            if (headerError != wire::DecodeError::None) {
                protocolError(0, headerError == wire::DecodeError::TooLarge ? TPELIMIT : TPEPROTO,
                              wire::describe(headerError));
                return;
            }
            if (header.kind != wire::FrameKind::Request) {
                protocolError(header.callId, TPEPROTO, "a reply frame sent to the host");
                return;
            }
            const std::size_t total = wire::kHeaderBytes + header.bodyLength;
            if (have_ < total) {
                frameBytes_ = total; // checked against the frame limit
                readMore();
                return;
            }
            frameBytes_ = 0;
            Scratch& s = tScratch;
            const auto bodyError = wire::decodeRequestBody(
                std::string_view(in_.data() + wire::kHeaderBytes, header.bodyLength), host_.limits_,
                s.request);
            // The frame's bytes are done with; keep anything after it for the next frame.
            std::memmove(in_.data(), in_.data() + total, have_ - total);
            have_ -= total;
            if (in_.size() > kKeepRoom && have_ <= kIdleRoom) {
                in_.resize(kIdleRoom);
                in_.shrink_to_fit();
            }
            if (bodyError != wire::DecodeError::None) {
                protocolError(header.callId, TPEPROTO, wire::describe(bodyError));
                return;
            }
            if (!runCall(header.callId)) {
                return; // the reply is still going out, or the connection has ended
            }
        }
    }

    // Runs the decoded request of the worker's scratch and sends the reply. True when the
    // connection can go on with the next frame at once.
    bool runCall(std::uint32_t callId) {
        Scratch& s = tScratch;
        const auto started = Clock::now();
        dispatch(host_.services_, s.request, worker_.worker, host_.limits_.maxFrameBytes,
                 s.outcome);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        out_.clear();
        try {
            wire::encodeReply(callId, s.outcome.status, s.outcome.error, s.outcome.reply, out_);
        } catch (const std::exception& e) {
            out_.clear();
            wire::encodeReply(callId, wire::ReplyStatus::SystemError, TPESYSTEM, {}, out_);
        }
        const bool goOn = write(false);
        // Logged once the reply is on its way, so that the log costs the caller no time.
        const char* status = s.outcome.status == wire::ReplyStatus::Success ? "OK"
                             : s.outcome.status == wire::ReplyStatus::ServiceFailure
                                 ? "FAIL"
                                 : errorName(s.outcome.error);
        host_.log_.call(s.outcome.userId, s.request.service, status, elapsed, s.outcome.detail);
        return goOn;
    }

    // A frame that cannot be understood: the client learns why, then the connection ends,
    // since the rest of the stream can no longer be trusted.
    void protocolError(std::uint32_t callId, std::int32_t error, const char* why) {
        host_.log_.warn(std::string("bad frame: ") + why + peer());
        replyError(callId, error);
    }

    void replyError(std::uint32_t callId, std::int32_t error) {
        out_.clear();
        wire::encodeReply(callId, wire::ReplyStatus::SystemError, error, {}, out_);
        write(true); // the connection ends with it
    }

    // Sends out_: at once when the socket takes it all (the usual case: no trip through the
    // event loop), else the rest asynchronously. True when the reply is out and the
    // connection goes on; false when onWritten will resume, or the connection has ended.
    bool write(bool closeAfter) {
        busy_ = true;
        setDeadline(host_.config_.callTimeout);
        asio::error_code ec;
        const std::size_t sent = socket_.write_some(asio::buffer(out_), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            busy_ = false;
            host_.log_.info("client gone before its reply was sent" + peer());
            close();
            return false;
        }
        if (!ec && sent == out_.size()) {
            busy_ = false;
            return afterReply(closeAfter);
        }
        const std::size_t done = ec ? 0 : sent;
        asio::async_write(
            socket_, asio::buffer(out_.data() + done, out_.size() - done),
            [self = shared_from_this(), closeAfter](const asio::error_code& e, std::size_t) {
                self->onWritten(e, closeAfter);
            });
        return false;
    }

    void onWritten(const asio::error_code& ec, bool closeAfter) {
        busy_ = false;
        if (closed_) {
            return;
        }
        if (ec) {
            host_.log_.info("client gone before its reply was sent" + peer());
            close();
            return;
        }
        if (afterReply(closeAfter)) {
            processFrames();
        }
    }

    // After a reply went out: ends the connection when asked to, else sets the wait for the
    // next frame. True when the connection goes on.
    bool afterReply(bool closeAfter) {
        if (out_.capacity() > kKeepRoom) {
            std::string().swap(out_);
        }
        if (closeAfter || stopping_) {
            asio::error_code ignored;
            socket_.shutdown(tcp::socket::shutdown_send, ignored);
            close();
            return false;
        }
        setDeadline(have_ == 0 ? host_.config_.idleTimeout : host_.config_.callTimeout);
        return true;
    }

    std::string peer() const {
        asio::error_code ec;
        const auto endpoint = socket_.remote_endpoint(ec);
        if (ec) {
            return {};
        }
        return " (" + endpoint.address().to_string() + ":" + std::to_string(endpoint.port()) + ")";
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        asio::error_code ignored;
        socket_.close(ignored);
        timer_.cancel();
        host_.sessionEnded(this, worker_);
    }

    Host::Impl& host_;
    WorkerThread& worker_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    Clock::time_point deadline_{};
    std::uint64_t timerGeneration_ = 0;
    bool timerArmed_ = false;
    std::vector<char> in_;
    std::size_t have_ = 0;
    std::size_t frameBytes_ = 0; // the size of the frame being received, once its header is in
    std::string out_;
    bool busy_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};

void Host::Impl::start() {
    asio::error_code ec;
    const auto address = asio::ip::make_address(config_.listenAddress, ec);
    if (ec) {
        throw std::runtime_error("not an IP address to listen on: " + config_.listenAddress);
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(config_.port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor_.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error("cannot listen on " + config_.listenAddress + ":" +
                                 std::to_string(config_.port) + ": " + ec.message());
    }
    const auto bound = acceptor_.local_endpoint();
    address_ = bound.address().to_string();
    port_ = bound.port();

    const unsigned count = config_.workerCount();
    std::latch ready(static_cast<std::ptrdiff_t>(count));
    std::vector<std::exception_ptr> failures(count);
    for (unsigned i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<WorkerThread>());
        WorkerThread& w = *workers_.back();
        w.worker.index = i;
        w.guard.emplace(w.io.get_executor());
    }
    for (unsigned i = 0; i < count; ++i) {
        WorkerThread& w = *workers_[i];
        w.thread = std::thread([this, &w, i, &ready, &failures] {
            bool ok = true;
            try {
                if (const auto& factory = services_.workerStateFactory()) {
                    w.worker.state = factory(i);
                }
            } catch (...) {
                failures[i] = std::current_exception();
                ok = false;
            }
            ready.count_down();
            if (!ok) {
                return;
            }
            for (;;) {
                try {
                    w.io.run();
                    break;
                } catch (const std::exception& e) {
                    log_.warn("worker " + std::to_string(i) + ": " + e.what());
                } catch (...) {
                    log_.warn("worker " + std::to_string(i) + ": unknown error");
                }
            }
            w.worker.state.reset(); // the worker's session ends on its own thread
        });
    }
    ready.wait();
    for (auto& failure : failures) {
        if (failure) {
            for (auto& w : workers_) {
                w->guard.reset();
                w->io.stop();
            }
            wait();
            std::rethrow_exception(failure);
        }
    }
    if (handleSignals_) {
        signals_.add(SIGINT);
        signals_.add(SIGTERM);
        signals_.async_wait([this](const asio::error_code& e, int signal) {
            if (!e) {
                log_.info("signal " + std::to_string(signal) + ": stopping");
                stop();
            }
        });
    }
    log_.info("listening on " + address_ + ":" + std::to_string(port_) + " with " +
              std::to_string(count) + " workers");
    acceptNext();
    controlThread_ = std::thread([this] {
        for (;;) {
            try {
                control_.run();
                break;
            } catch (const std::exception& e) {
                log_.warn(std::string("listener: ") + e.what());
            }
        }
    });
}

WorkerThread& Host::Impl::leastBusyWorker() {
    WorkerThread* best = workers_.front().get();
    for (auto& w : workers_) {
        if (w->sessions.load() < best->sessions.load()) {
            best = w.get();
        }
    }
    return *best;
}

void Host::Impl::acceptNext() {
    WorkerThread& worker = leastBusyWorker();
    acceptor_.async_accept(
        worker.io, [this, &worker](const asio::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
                return;
            }
            if (ec) {
                // Out of descriptors and the like: try again shortly instead of spinning.
                log_.warn("accept: " + ec.message());
                retryTimer_.expires_after(std::chrono::milliseconds(100));
                retryTimer_.async_wait([this](const asio::error_code& e) {
                    if (!e) {
                        acceptNext();
                    }
                });
                return;
            }
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<Session>(*this, worker, std::move(socket));
            bool refuse = false;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
                refuse = sessions_.size() >= config_.maxConnections;
                if (!refuse) {
                    sessions_.emplace(session.get(), session);
                }
            }
            ++worker.sessions;
            if (refuse) {
                log_.warn("connection refused: " + std::to_string(config_.maxConnections) +
                          " connections open");
                asio::post(session->executor(), [session] { session->refuse(TPELIMIT); });
            } else {
                asio::post(session->executor(), [session] { session->start(); });
            }
            acceptNext();
        });
}

void Host::Impl::sessionEnded(Session* s, WorkerThread& worker) {
    --worker.sessions;
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        sessions_.erase(s);
        last = stopping_ && sessions_.empty();
    }
    if (last) {
        asio::post(control_, [this] { stopTimer_.cancel(); });
    }
}

void Host::Impl::stop() {
    if (stopAsked_.exchange(true)) {
        return;
    }
    asio::post(control_, [this] {
        asio::error_code ignored;
        acceptor_.close(ignored);
        retryTimer_.cancel();
        signals_.cancel(ignored);
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [raw, weak] : sessions_) {
                if (auto session = weak.lock()) {
                    open.push_back(std::move(session));
                }
            }
        }
        for (auto& session : open) {
            session->requestStop();
        }
        if (!open.empty()) {
            // Calls under way get their time; a connection that outlasts it is cut off.
            stopTimer_.expires_after(config_.callTimeout + std::chrono::seconds(1));
            stopTimer_.async_wait([this](const asio::error_code& e) {
                if (!e) {
                    log_.warn("calls still under way at the stop deadline: cut off");
                    for (auto& w : workers_) {
                        w->io.stop();
                    }
                }
            });
        }
        for (auto& w : workers_) {
            w->guard.reset();
        }
    });
}

void Host::Impl::wait() {
    for (auto& w : workers_) {
        if (w->thread.joinable()) {
            w->thread.join();
        }
    }
    if (controlThread_.joinable()) {
        controlThread_.join();
    }
}

Host::Host(Config config, const ServiceTable& services, AccessLog& log)
    : impl_(std::make_unique<Impl>(std::move(config), services, log)) {}

Host::~Host() {
    try {
        stop();
        wait();
    } catch (...) {
    }
}

void Host::start() {
    impl_->start();
}

void Host::stopOnSignals(bool enable) {
    impl_->handleSignals_ = enable;
}

std::string Host::address() const {
    return impl_->address_;
}

int Host::port() const {
    return impl_->port_;
}

void Host::stop() {
    if (impl_->controlThread_.joinable()) {
        impl_->stop();
    }
}

void Host::wait() {
    impl_->wait();
}

std::size_t Host::connections() const {
    return impl_->connections();
}

} // namespace moxe::monitor
