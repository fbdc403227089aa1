// One connection's state machine, driven directly over a socket pair: the test writes bytes
// on one end and turns the session's event loop by hand, so every read the session makes is
// exactly what the test sent. The stream is a Unix socket pair: any stream with the members
// of plain_stream.h fits under a session.
#include "monitor/session_impl.h"
#include "support/temp_root.h"
#include "test_services.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::monitor {

// Adapts a connected Unix socket to the members Session needs from a stream. Reads and writes go
// straight to the socket, async_start completes at once because a plain socket has no handshake,
// and subject() is always empty.
class PairStream {
public:
    using Socket = asio::local::stream_protocol::socket;
    using executor_type = Socket::executor_type;
    // Non-blocking mode makes try_write's write_some report would_block once the socket buffer is
    // full. Without it, the one thread that also reads for the test would stall, and the
    // reply-waits test depends on that not happening.
    explicit PairStream(Socket s) : socket_(std::move(s)) {
        asio::error_code ignored;
        socket_.non_blocking(true, ignored);
    }
    executor_type get_executor() { return socket_.get_executor(); }
    template <class H> void async_start(H&& done) { done(asio::error_code{}); }
    template <class B, class H> void async_read_some(const B& b, H&& h) {
        socket_.async_read_some(b, std::forward<H>(h));
    }
    template <class B, class H> void async_write(const B& b, H&& h) {
        asio::async_write(socket_, b, std::forward<H>(h));
    }
    template <class B> std::size_t try_write(const B& b, asio::error_code& ec) {
        return socket_.write_some(b, ec);
    }
    void shutdown_send() {
        asio::error_code ignored;
        socket_.shutdown(Socket::shutdown_send, ignored);
    }
    void close() {
        asio::error_code ignored;
        socket_.close(ignored);
    }
    std::string peer() const { return "pair"; }
    const std::string& subject() const noexcept { return subject_; }

private:
    Socket socket_;
    std::string subject_; // a plain stream has no certificate
};

// Explicit instantiation compiles every non-template member of Session for PairStream, so a member
// that does not build against this stream fails here even when no test calls it.
template class Session<PairStream>;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Encodes a whole request frame with `callId` in its header. Five header fields come in a fixed
// order (INF002 three times, INF003 the service, INF001 the function code), then whatever `body`
// puts, in put order.
std::string request(const std::string& service, std::uint32_t callId,
                    std::function<void(wire::FieldBuffer&)> body = {}) {
    wire::FieldBuffer f;
    f.putText("INF002", "7059");
    f.putText("INF002", text::cp949("가나다"));
    f.putText("INF002", "DELM");
    f.putText("INF003", service);
    f.putText("INF001", "S01");
    if (body) {
        body(f);
    }
    std::string out;
    wire::encodeRequest(callId, 0, service, f, out);
    return out;
}

// A session on one end of a socket pair, the test's raw descriptor on the other.
class SessionRig {
public:
    // Five-second defaults keep every deadline out of reach of an ordinary test, and `tune` runs
    // after them so a case can shorten one. The budget default of 1 << 30 bytes (1 GiB) refuses
    // nothing unless a test passes less.
    explicit SessionRig(std::function<void(Config&)> tune = {}, std::size_t budget = 1u << 30)
        : budget_(budget) {
        config_.idleTimeout = 5s;
        config_.frameTimeout = 5s;
        config_.callTimeout = 5s;
        if (tune) {
            tune(config_);
        }
        test::addTestServices(services_);
        PairStream::Socket server(io_);
        PairStream::Socket client(io_);
        asio::local::connect_pair(server, client);
        // release() hands the descriptor to the test, which uses plain send and recv on it and
        // closes it in the destructor. It is made non-blocking right after, so both calls return
        // EAGAIN instead of waiting.
        client_ = client.release();
        ::fcntl(client_, F_SETFL, O_NONBLOCK);
        session_ =
            std::make_shared<Session<PairStream>>(context_, worker_, PairStream(std::move(server)));
        session_->start();
        pump();
    }
    ~SessionRig() { ::close(client_); }

    // Runs every handler that is ready, without waiting.
    void pump() {
        // poll() leaves the context stopped once it runs out of ready work, so each round needs
        // restart(). Four rounds let a handler made ready during one round, such as a write after
        // a read, run in the next.
        for (int i = 0; i < 4; ++i) {
            io_.restart();
            io_.poll();
        }
    }
    // Sends what the session takes within a second; stops early once it has closed.
    void send(std::string_view bytes) {
        // A partial send advances the view, and EAGAIN means the buffer is full, so pumping lets
        // the session read and make room. Any other error, such as EPIPE after a close
        // (MSG_NOSIGNAL keeps SIGPIPE away), ends the send, as does the one-second deadline.
        for (const auto deadline = Clock::now() + 1s; !bytes.empty() && Clock::now() < deadline;) {
            const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return;
            }
            pump();
        }
    }
    // The next reply, turning the loop until it is complete; nothing after `timeout`.
    std::optional<wire::Reply> reply(std::uint32_t* callId = nullptr,
                                     std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        wire::Limits limits;
        limits.maxFrameBytes = 64u << 20;
        while (Clock::now() < deadline) {
            wire::FrameHeader h;
            // A reply is taken only once a valid header and its whole body are buffered; otherwise
            // more bytes are read or the loop is turned.
            if (received_.size() >= wire::kHeaderBytes &&
                wire::decodeHeader(received_, limits, h) == wire::DecodeError::None &&
                received_.size() >= wire::kHeaderBytes + h.bodyLength) {
                wire::Reply r;
                const auto e = wire::decodeReplyBody(
                    std::string_view(received_).substr(wire::kHeaderBytes, h.bodyLength), limits,
                    r);
                // The frame leaves the buffer even when its body fails to decode, so the next call
                // starts at the next frame; callId is set in both cases.
                received_.erase(0, wire::kHeaderBytes + h.bodyLength);
                if (callId != nullptr) {
                    *callId = h.callId;
                }
                return e == wire::DecodeError::None ? std::optional(r) : std::nullopt;
            }
            // With nothing to read, run_for waits up to 2 ms for handlers and timers, so the
            // session can write more and its deadlines can fire without a busy spin.
            if (!readSome()) {
                io_.restart();
                io_.run_for(2ms);
            }
        }
        return std::nullopt;
    }
    // True when the session closes the connection within `timeout` (replies read on the way).
    bool closedWithin(std::chrono::milliseconds timeout) {
        for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
            // Both are needed: ended_ says the session reported its end, and peerClosed says the
            // socket shows end of file. Reading meanwhile keeps the session's writes from stalling
            // on a full buffer.
            if (ended_ && peerClosed()) {
                return true;
            }
            readSome();
            io_.restart();
            io_.run_for(2ms);
        }
        return false;
    }
    bool ended() const { return ended_; }
    int spared() const { return spared_; }
    Session<PairStream>& session() { return *session_; }
    ReceiveBudget& budget() { return budget_; }
    std::string log() {
        log_.flush();
        return test::readFile(log_path_);
    }

private:
    bool readSome() {
        char buffer[65536];
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return n > 0;
    }
    // Drains every waiting byte, then peeks one: recv returns 0 only at an orderly end of file,
    // while an open, empty socket gives -1 with EAGAIN.
    bool peerClosed() {
        while (readSome()) {
        }
        char c;
        return ::recv(client_, &c, 1, MSG_PEEK) == 0;
    }

    // Members are built in declaration order, so config, services, log and budget exist before
    // context_, which takes them. session_, declared last but two, is destroyed before io_,
    // worker_ and context_.
    test::TempRoot root_{false};
    std::filesystem::path log_path_ = root_.path() / "var" / "session.log";
    Config config_;
    ServiceTable services_;
    AccessLog log_{log_path_.string()};
    ReceiveBudget budget_;
    bool ended_ = false;
    int spared_ = 0;
    // The first callback marks the session's end; the second counts the sessions spared, which the
    // busy eviction case expects to see once.
    SessionContext context_{config_,
                            services_,
                            log_,
                            budget_,
                            [this](SessionBase&) { ended_ = true; },
                            [this](SessionBase&) {
                                ++spared_;
                            }};
    Worker worker_;
    asio::io_context io_{1};
    std::shared_ptr<Session<PairStream>> session_;
    int client_ = -1;
    std::string received_;
};

// ECHO copies INT004 back, so a matching tag ties a reply to its request; ASSERT_TRUE here returns
// from this helper only.
void expectEcho(std::optional<wire::Reply> r, std::int32_t tag) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::Success);
    EXPECT_EQ(r->fields.integer("INT004", 0), tag);
}

std::string echo(std::uint32_t callId, std::int32_t tag) {
    return request("ECHO", callId, [tag](wire::FieldBuffer& f) { f.putInt("INT004", tag); });
}

TEST(MonitorSession, AFrameSplitAtAnyByteIsOneCall) {
    SessionRig rig;
    const std::string f = echo(7, 42);
    // Every cut from 1 to size - 1 sends the frame in two pieces with a pump between, so the
    // session reads it split at that byte. One session answers all of them, so nothing of one
    // frame may linger into the next.
    for (std::size_t cut = 1; cut < f.size(); ++cut) {
        SCOPED_TRACE(cut);
        rig.send(f.substr(0, cut));
        rig.send(f.substr(cut));
        std::uint32_t callId = 0;
        expectEcho(rig.reply(&callId), 42);
        EXPECT_EQ(callId, 7u);
    }
    for (const char byte : f) { // every byte on its own
        rig.send(std::string_view(&byte, 1));
    }
    expectEcho(rig.reply(), 42);
    EXPECT_FALSE(rig.ended());
}

TEST(MonitorSession, SeveralFramesInOneReadAreAnsweredInOrder) {
    SessionRig rig;
    // Two whole frames and the first 9 bytes of a third go out together; those 9 bytes must wait
    // in the session until the rest arrives.
    const std::string two = echo(1, 1) + echo(2, 2);
    const std::string third = echo(3, 3);
    rig.send(two + third.substr(0, 9)); // two frames and the start of a third in one read
    std::uint32_t id = 0;
    expectEcho(rig.reply(&id), 1);
    EXPECT_EQ(id, 1u);
    expectEcho(rig.reply(&id), 2);
    EXPECT_EQ(id, 2u);
    rig.send(third.substr(9));
    expectEcho(rig.reply(&id), 3);
    EXPECT_EQ(id, 3u);
}

std::string manyRows(std::uint32_t callId) {
    return request("ROWS", callId, [](wire::FieldBuffer& f) {
        f.putInt("INT001", 60000);
        f.putInt("INT002", 6);
    });
}

// The reply goes to a non-blocking socket nobody reads, so it stalls without blocking pump. The
// echo queued behind it is expected only after the whole reply.
TEST(MonitorSession, AReplyWaitsForAPeerThatStopsReadingThenTheNextCallRuns) {
    SessionRig rig;
    rig.send(manyRows(1) + echo(2, 9)); // megabytes of reply, then a call behind it
    for (int i = 0; i < 20; ++i) {
        rig.pump(); // the session cannot finish the reply while nothing is read
    }
    EXPECT_FALSE(rig.ended());
    const auto rows = rig.reply();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->fields.integer("INT100", 0), 60000);
    expectEcho(rig.reply(), 9);
}

TEST(MonitorSession, EachDeadlineClosesTheConnection) {
    struct Case {
        const char* what;
        std::function<void(Config&)> tune;
        std::string send;
        bool readsReplies;
        const char* logged;
    };
    // Each case shortens one deadline to 150 ms. The unread-reply case must not read, because
    // reading would take the reply before its deadline passed; it only turns the loop.
    const Case cases[] = {
        {"idle", [](Config& c) { c.idleTimeout = 150ms; }, "", true, "idle connection closed"},
        {"a frame begun and never finished", [](Config& c) { c.frameTimeout = 150ms; },
         echo(1, 1).substr(0, 20), true, "frame not complete in time"},
        {"a reply never read", [](Config& c) { c.callTimeout = 150ms; }, manyRows(1), false,
         "reply not taken in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRig rig(c.tune);
        const auto started = Clock::now();
        rig.send(c.send);
        if (c.readsReplies) {
            EXPECT_TRUE(rig.closedWithin(3s));
        } else {
            while (!rig.ended() && Clock::now() - started < 3s) { // turn the loop, read nothing
                rig.pump();
            }
            EXPECT_TRUE(rig.ended());
        }
        EXPECT_GE(Clock::now() - started, 140ms);
        EXPECT_NE(rig.log().find(c.logged), std::string::npos) << rig.log();
    }
}

TEST(MonitorSession, TricklingBytesDoNotStretchTheFrameDeadline) {
    SessionRig rig([](Config& c) { c.frameTimeout = 300ms; });
    const std::string f = echo(1, 1);
    const auto started = Clock::now();
    bool closed = false;
    // The loop stops one byte short, so the frame never completes. At one byte per 40 ms, the
    // close must come about 300 ms after the first byte, not after the last.
    for (std::size_t sent = 0; !closed && sent + 1 < f.size(); ++sent) {
        rig.send(f.substr(sent, 1)); // a byte every 40 ms: the frame would take seconds
        closed = rig.closedWithin(40ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(Clock::now() - started, 290ms);
    EXPECT_LT(Clock::now() - started, 1500ms); // the whole frame would have taken 2.4 s
}

TEST(MonitorSession, AFrameThatWouldPassTheReceiveBudgetIsRefusedAndItsRoomReturned) {
    SessionRig rig({}, 256 * 1024);
    std::string big = request(
        "ECHO", 5, [](wire::FieldBuffer& f) { f.putText("STR001", std::string(1 << 20, 'x')); });
    rig.send(big.substr(0, 200 * 1024)); // room for 200 KiB is granted as the bytes arrive
    // Room is granted as bytes arrive: after 200 KiB, more than 128 KiB and no more than the 256
    // KiB budget is in use.
    EXPECT_GT(rig.budget().inUse(), 128u * 1024);
    EXPECT_LE(rig.budget().inUse(), 256u * 1024);
    std::uint32_t callId = 0;
    std::string rest = big.substr(200 * 1024, 200 * 1024);
    // Another 200 KiB would take the frame past 400 KiB, beyond the budget; send's one-second
    // deadline ends this if the session stops reading.
    rig.send(rest);
    const auto r = rig.reply(&callId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::SystemError);
    EXPECT_EQ(r->error, TPELIMIT);
    EXPECT_EQ(callId, 5u);
    EXPECT_TRUE(rig.closedWithin(2s));
    EXPECT_EQ(rig.budget().inUse(), 0u);
    EXPECT_NE(rig.log().find("receive budget spent"), std::string::npos);
}

TEST(MonitorSession, OnlyAnIdleConnectionIsEvictedAndAStopWaitsForTheFrame) {
    SessionRig idle;
    EXPECT_NE(idle.session().idleSince(), SessionBase::kNotIdle);
    idle.session().evictIfIdle();
    EXPECT_TRUE(idle.closedWithin(1s));

    SessionRig busy;
    const std::string f = echo(4, 4);
    busy.send(f.substr(0, 10));
    // Ten bytes of a frame make the session busy. evictIfIdle then leaves it open and reports it
    // through the spared callback, and requestStop waits until the begun call is answered.
    EXPECT_EQ(busy.session().idleSince(), SessionBase::kNotIdle);
    busy.session().evictIfIdle();
    busy.pump();
    EXPECT_EQ(busy.spared(), 1);
    busy.session().requestStop();
    busy.pump();
    EXPECT_FALSE(busy.ended());
    busy.send(f.substr(10));
    expectEcho(busy.reply(), 4); // the call begun is answered, then the connection ends
    EXPECT_TRUE(busy.closedWithin(1s));
}

} // namespace
} // namespace moxe::monitor
