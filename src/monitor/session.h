#pragma once
// One client connection of the host: it reads request frames, runs each call on its own
// worker's thread as soon as the frame is complete, answers it before it reads further, and
// keeps the connection's deadlines. A connection may carry many calls, one after the other.
//
// Deadlines: a connection waiting for a call is closed after the idle timeout; a frame once
// begun must be complete within the frame timeout; a reply must leave within the call
// timeout. Every handler of a session runs on the thread of its stream's executor; the
// members of SessionBase may be called from any thread.
#include "monitor/access_log.h"
#include "monitor/config.h"
#include "monitor/dispatch.h"
#include "monitor/receive_buffer.h"
#include "monitor/service.h"
#include "wire/frame.h"

#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace moxe::monitor {

class SessionBase;

// What the sessions of a host share. Must outlive every session.
struct SessionContext {
    const Config& config;
    const ServiceTable& services;
    AccessLog& log;
    ReceiveBudget& budget;
    // Told once, on the session's thread, when a session has ended; may be empty.
    std::function<void(SessionBase&)> ended;
    wire::Limits limits() const {
        wire::Limits l;
        l.maxFrameBytes = config.maxFrameBytes;
        return l;
    }
};

class SessionBase : public std::enable_shared_from_this<SessionBase> {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::rep kNotIdle = std::numeric_limits<Clock::rep>::max();

    virtual ~SessionBase() = default;
    // Serves the connection.
    virtual void start() = 0;
    // Answers with an error reply about no call (call id 0), then closes.
    virtual void refuse(std::int32_t error) = 0;
    // Closes once the call under way, if any, has been answered.
    virtual void requestStop() = 0;
    // Closes the connection if it is still idle when this runs (to admit another one).
    virtual void evictIfIdle() = 0;

    // Since when the connection has waited for a call with nothing received (the steady
    // clock's count), or kNotIdle while a frame arrives or a call is under way.
    Clock::rep idleSince() const noexcept { return idleSince_.load(std::memory_order_relaxed); }

protected:
    void markIdle() noexcept {
        idleSince_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    void markBusy() noexcept { idleSince_.store(kNotIdle, std::memory_order_relaxed); }

private:
    std::atomic<Clock::rep> idleSince_{kNotIdle};
};

// The state machine of a connection over any stream with the members that PlainStream
// (plain_stream.h) lists. Defined in session_impl.h; instantiated where a stream is made.
template <class Stream> class Session final : public SessionBase {
public:
    Session(SessionContext& context, const Worker& worker, Stream stream);

    void start() override;
    void refuse(std::int32_t error) override;
    void requestStop() override;
    void evictIfIdle() override;

    const std::string& peer() const noexcept { return peer_; }

private:
    std::shared_ptr<Session> self() {
        return std::static_pointer_cast<Session>(shared_from_this());
    }
    void begin();
    void setDeadline(std::chrono::milliseconds after);
    void armTimer();
    void onTimer(const asio::error_code& ec, std::uint64_t generation);
    void readMore();
    void onRead(const asio::error_code& ec, std::size_t n);
    void processFrames();
    bool runCall(std::uint32_t callId);
    void protocolError(std::uint32_t callId, std::int32_t error, const std::string& why);
    void replyError(std::uint32_t callId, std::int32_t error);
    bool write(bool closeAfter);
    void onWritten(const asio::error_code& ec, bool closeAfter);
    bool afterReply(bool closeAfter);
    void close();

    SessionContext& context_;
    const Worker& worker_;
    const wire::Limits limits_;
    Stream stream_;
    std::string peer_;
    asio::steady_timer timer_;
    Clock::time_point deadline_{};
    std::uint64_t timerGeneration_ = 0;
    bool timerArmed_ = false;
    ReceiveBuffer in_;
    std::size_t frameBytes_ = 0; // the size of the frame being received, once its header is in
    std::uint32_t frameCallId_ = 0;
    std::string out_;
    bool busy_ = false; // a reply is going out
    bool stopping_ = false;
    bool closed_ = false;
};

namespace detail {
// Writes the access-log line of one call (session.cpp); `subject` is the client
// certificate's, empty on a plain connection.
void logCall(AccessLog& log, const std::string& subject, const wire::Request& request,
             const Outcome& outcome, std::chrono::microseconds elapsed);
// The decoded request and outcome reused by every call of one worker thread, so that a
// call allocates nothing once warm.
struct Scratch {
    wire::Request request;
    Outcome outcome;
};
Scratch& scratch();
} // namespace detail

} // namespace moxe::monitor
