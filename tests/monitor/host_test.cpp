// The service host as a process on a loopback port, driven with raw frames: bad input,
// limits, timeouts, clean stop, access log, command line.
#include "monitor/config.h"
#include "platform/root.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "text/cp949.h"
#include "tmax/tmax.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace moxe::monitor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::TempRoot;
using test::TestHost;

// A client that speaks the protocol by hand.
class Raw {
public:
    // `receiveBuffer`: a small receive window (set before connecting), for a client that
    // reads slowly.
    explicit Raw(int port, int receiveBuffer = 0) {
        // SOCK_CLOEXEC keeps this descriptor out of any process the test starts later. When
        // socket() fails, fd_ is -1, so connect fails and the constructor throws.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The buffer is set before connect, since the receive window offered to the host is
        // settled during the TCP handshake; 0 keeps the system default.
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            throw std::runtime_error("cannot connect");
        }
    }
    ~Raw() { close(); }
    // fd_ is reset to -1, so calling close twice, or the destructor after an explicit close, does
    // nothing.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // MSG_NOSIGNAL turns a write on a connection the host has closed into an error return instead
    // of SIGPIPE, which would end the test process; a single send call is made and its result is
    // dropped.
    void send(std::string_view bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads n bytes; false on end of stream or timeout.
    bool read(std::string& out, std::size_t n, std::chrono::milliseconds timeout) {
        // One deadline covers the whole read, so a peer that trickles bytes cannot stretch it:
        // each pass polls only for the time left.
        const auto deadline = Clock::now() + timeout;
        // out is sized to n up front and filled in place; on failure it keeps that size, with only
        // the bytes received so far valid.
        out.resize(n);
        std::size_t have = 0;
        while (have < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout, a poll error or a spent deadline all end the read as a failure.
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
            const ssize_t got = ::recv(fd_, out.data() + have, n - have, 0);
            // 0 means end of stream (the host closed) and a negative value a receive error; both
            // fail the read.
            if (got <= 0) {
                return false;
            }
            have += static_cast<std::size_t>(got);
        }
        return true;
    }
    // The next reply frame, or nothing.
    std::optional<wire::Reply> reply(std::uint32_t* callId = nullptr,
                                     std::chrono::milliseconds timeout = 10s) {
        std::string header;
        // A reply is read in two steps, each with the full timeout: the fixed-size header, which
        // gives the body length, then exactly that many body bytes.
        if (!read(header, wire::kHeaderBytes, timeout)) {
            return std::nullopt;
        }
        wire::FrameHeader h;
        wire::Limits limits;
        // 64u << 20 is 64 MiB (67,108,864 bytes), the largest announced body a reply may carry
        // before decodeHeader rejects it.
        limits.maxFrameBytes = 64u << 20;
        if (wire::decodeHeader(header, limits, h) != wire::DecodeError::None) {
            return std::nullopt;
        }
        std::string body;
        if (!read(body, h.bodyLength, timeout)) {
            return std::nullopt;
        }
        wire::Reply r;
        // A decoding failure yields nullopt, the same as a timeout, so callers cannot tell the two
        // apart.
        if (wire::decodeReplyBody(body, limits, r) != wire::DecodeError::None) {
            return std::nullopt;
        }
        // callId is written only on success, so a caller's preset value survives a failed read.
        if (callId != nullptr) {
            *callId = h.callId;
        }
        return r;
    }
    // True when the host closes the connection within `timeout`.
    bool closedWithin(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        // Incoming data is drained into a 64 KiB sink and discarded, so a reply still pending does
        // not hide the close that follows it.
        std::vector<char> sink(64 * 1024);
        while (Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // Polls in 50 ms slices so the deadline is checked again even when nothing arrives.
            if (::poll(&p, 1, 50) > 0) {
                const ssize_t n = ::recv(fd_, sink.data(), sink.size(), 0);
                // An orderly close (0) and a receive error such as a reset both count as closed.
                if (n <= 0) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Five fields: INF002 three times (read back by index, so index 1 is the cp949 text), then INF003
// with the service name, then INF001. echoWorks expects ECHO to return exactly these five.
wire::FieldBuffer headerFor(const std::string& service) {
    wire::FieldBuffer b;
    b.putText("INF002", "7059");
    b.putText("INF002", text::cp949("가나다"));
    b.putText("INF002", "DELM");
    b.putText("INF003", service);
    b.putText("INF001", "S01");
    return b;
}

// Encodes one whole request frame with the given call id; the second argument to encodeRequest is
// always 0 here.
std::string frame(const std::string& service, const wire::FieldBuffer& fields,
                  std::uint32_t callId = 1) {
    std::string f;
    wire::encodeRequest(callId, 0, service, fields, f);
    return f;
}

std::string frame(const std::string& service) {
    return frame(service, headerFor(service));
}

// Uses a fresh connection, so success also shows that the host still accepts new clients.
bool echoWorks(int port) {
    Raw c(port);
    c.send(frame("ECHO"));
    const auto r = c.reply();
    return r && r->status == wire::ReplyStatus::Success && r->fields.size() == 5;
}

class MonitorHost : public ::testing::Test {
protected:
    // The default config sets the idle, frame and call timeouts to 1 s, which the timeout tests
    // rely on; tests that need connections to live longer pass their own [Limits].
    void start(std::string_view config =
                   "[Limits]\r\nIdleTimeout=1\r\nFrameTimeout=1\r\nCallTimeout=1\r\n",
               std::vector<std::string> args = {}) {
        host_ = std::make_unique<TestHost>(config, std::move(args));
    }
    int port() const { return host_->port(); }

    TempRoot root_{false};
    std::unique_ptr<TestHost> host_;
};

// All 20 frames are written before any reply is read, so the host gets the calls back to back.
// Each reply must carry its request's call id and echo its INT004, in the order sent.
TEST_F(MonitorHost, ManyCallsOnOneConnectionInOrder) {
    start();
    Raw c(port());
    for (std::uint32_t id = 1; id <= 20; ++id) {
        wire::FieldBuffer f = headerFor("ECHO");
        f.putInt("INT004", static_cast<std::int32_t>(id));
        c.send(frame("ECHO", f, id));
    }
    // Sent back to back, answered one by one in order.
    for (std::uint32_t id = 1; id <= 20; ++id) {
        std::uint32_t callId = 0;
        const auto r = c.reply(&callId);
        ASSERT_TRUE(r);
        EXPECT_EQ(callId, id);
        EXPECT_EQ(r->fields.integer("INT004", 0), static_cast<std::int32_t>(id));
        EXPECT_EQ(r->fields.text("INF002", 1), text::cp949("가나다"));
    }
}

// Each bad input gets its own connection and must get a SystemError reply with the listed code,
// then be closed. Last, a connection that drops in the middle of a frame must not stop the host
// from serving a new ECHO.
TEST_F(MonitorHost, BadFramesGetAReasonAndTheHostCarriesOn) {
    start();
    std::string lyingCount = frame("ECHO");
    lyingCount[wire::kHeaderBytes + 5 + 4] = '\x7F'; // field count far beyond the body
    std::string twoGiB = frame("ECHO");
    twoGiB[11] = '\x80';
    std::string replyKind = frame("ECHO");
    replyKind[5] = 2;
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t error;
    };
    const Case cases[] = {
        {"garbage", std::string(64, '\x01'), TPEPROTO},
        {"2 GiB announced", twoGiB, TPELIMIT},
        {"field count lies", lyingCount, TPEPROTO},
        {"a reply sent to the host", replyKind, TPEPROTO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Raw raw(port());
        raw.send(c.bytes);
        const auto r = raw.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, wire::ReplyStatus::SystemError);
        EXPECT_EQ(r->error, c.error);
        EXPECT_TRUE(raw.closedWithin(2s));
    }
    {
        Raw truncated(port()); // half a frame, then gone
        const std::string f = frame("ECHO");
        // Leaving the block destroys truncated, which closes the socket with only half a frame
        // sent.
        truncated.send(f.substr(0, f.size() / 2));
    }
    EXPECT_TRUE(echoWorks(port()));
}

// Parses the VmRSS line of /proc/<pid>/status. stol skips the spaces after the key and stops at
// the unit, so "VmRSS:   5120 kB" gives 5120; the result is -1 when the line is missing.
long residentKiB(pid_t pid) {
    const std::string status = test::readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// The 30 s timeouts keep the 20 half-sent frames open while memory is measured. At 15 MiB
// announced each, 300 MiB is announced in all, while the allowed growth is under 64 MiB (64 * 1024
// KiB).
TEST_F(MonitorHost, AnnouncedLengthsCostNothingUntilTheBytesArrive) {
    start("[Limits]\r\nIdleTimeout=30\r\nCallTimeout=30\r\n");
    ASSERT_TRUE(echoWorks(port()));
    const long before = residentKiB(host_->process().pid());
    std::vector<std::unique_ptr<Raw>> liars;
    for (int i = 0; i < 20; ++i) {
        liars.push_back(std::make_unique<Raw>(port()));
        // Only the header and 8 body bytes are sent, so every body stays incomplete.
        std::string header = frame("ECHO").substr(0, wire::kHeaderBytes + 8);
        header[8] = 0, header[9] = 0, header[10] = '\xF0', header[11] = 0; // 15 MiB to come
        liars.back()->send(header);
    }
    ASSERT_TRUE(echoWorks(port())); // every header has been read by now
    const long after = residentKiB(host_->process().pid());
    EXPECT_LT(after - before, 64 * 1024) << before << " KiB before, " << after << " after";
}

// Relies on the 1 s idle and frame timeouts of the default config. A client that never sends and
// one stuck after 20 bytes must both be closed within 4 s overall, and the host must still serve.
TEST_F(MonitorHost, SilentAndStalledClientsAreClosed) {
    start();
    Raw silent(port());
    Raw stalled(port());
    stalled.send(frame("ECHO").substr(0, 20)); // the header, and a body that never comes
    // Timed from here so that the bound covers both waits together.
    const auto started = Clock::now();
    EXPECT_TRUE(silent.closedWithin(5s));
    EXPECT_TRUE(stalled.closedWithin(5s));
    EXPECT_LT(Clock::now() - started, 4s);
    EXPECT_TRUE(echoWorks(port()));
}

// One client closes before its ROWS reply is written, and another, with a 4096-byte receive
// buffer, never reads its reply. Neither may block an ECHO on a new connection, and the stuck one
// must be cut off once its reply stops moving.
TEST_F(MonitorHost, ClientsThatVanishOrStopReadingDoNotHoldTheHost) {
    start();
    wire::FieldBuffer rows = headerFor("ROWS");
    rows.putInt("INT001", 100000);
    rows.putInt("INT002", 6);
    {
        Raw gone(port());
        gone.send(frame("ROWS", rows));
    } // closed before the reply
    Raw stuck(port(), 4096);
    stuck.send(frame("ROWS", rows)); // several megabytes that are never read
    // Gives the host time to start writing both replies before the ECHO check.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(echoWorks(port()));
    // Cut off once the reply has stood still for the call timeout of 1 s (the log reaches its
    // file within a second).
    bool cut = false;
    // Polls the log every 100 ms for up to 15 s instead of sleeping a fixed time: the cut needs
    // the 1 s call timeout plus up to a second for the log to reach its file.
    for (const auto until = Clock::now() + 15s; !cut && Clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        cut = test::readFile(host_->logPath()).find("connection timed out") != std::string::npos;
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(echoWorks(port()));
}

// 200 connections each send one request before any reply is read. The 5 s idle timeout keeps the
// last connections open while the first replies are read, and each reply must echo its own INT004.
TEST_F(MonitorHost, ManyConnectionsAtOnce) {
    start("[Limits]\r\nIdleTimeout=5\r\n");
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<Raw>(port()));
        wire::FieldBuffer f = headerFor("ECHO");
        f.putInt("INT004", i);
        clients.back()->send(frame("ECHO", f));
    }
    for (int i = 0; i < 200; ++i) {
        const auto r = clients[i]->reply();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->fields.integer("INT004", 0), i);
    }
}

// With Connections=3, three connections that each finished a call are idle. A fourth is admitted
// by closing the one that has been idle longest (open[0]), and open[2] keeps working.
TEST_F(MonitorHost, AtTheLimitTheLongestIdleMakesRoomElseTheNewcomerIsRefused) {
    start("[Limits]\r\nConnections=3\r\nIdleTimeout=5\r\nFrameTimeout=5\r\n");
    std::vector<std::unique_ptr<Raw>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<Raw>(port()));
        open.back()->send(frame("ECHO"));
        ASSERT_TRUE(open.back()->reply()); // surely counted by the host, oldest first
    }
    Raw newcomer(port());
    newcomer.send(frame("ECHO"));
    const auto admitted = newcomer.reply();
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->status, wire::ReplyStatus::Success);
    EXPECT_TRUE(open[0]->closedWithin(2s));
    open[2]->send(frame("ECHO"));
    EXPECT_TRUE(open[2]->reply());

    // No connection is idle while each is in the middle of a frame: the next is refused.
    const std::string half = frame("ECHO").substr(0, 20);
    open[1]->send(half);
    open[2]->send(half);
    newcomer.send(half);
    std::this_thread::sleep_for(300ms); // the host has read the halves
    // extra sends nothing: the refusal arrives unprompted, as a reply with call id 0.
    Raw extra(port());
    // Preset to 99 so that the check below proves reply() wrote 0.
    std::uint32_t callId = 99;
    const auto r = extra.reply(&callId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::SystemError);
    EXPECT_EQ(r->error, TPELIMIT);
    EXPECT_EQ(callId, 0u);
    EXPECT_TRUE(extra.closedWithin(2s));
}

// The FAIL and NOSUCH calls finish first so that their log lines exist. SIGTERM then arrives 200
// ms into an 800 ms SLEEP call. The idle connection must be closed at once, the SLEEP call must
// still be answered with INT001 800, and the process must exit with 0.
TEST_F(MonitorHost, StopFinishesCallsUnderWayAndLogsEveryCall) {
    start("[Limits]\r\nIdleTimeout=30\r\n");
    {
        Raw c(port());
        c.send(frame("FAIL"));
        ASSERT_TRUE(c.reply());
        c.send(frame("NOSUCH"));
        ASSERT_TRUE(c.reply());
    }
    Raw idle(port());
    Raw busy(port());
    wire::FieldBuffer f = headerFor("SLEEP");
    f.putInt("INT001", 800);
    busy.send(frame("SLEEP", f));
    // Lets the SLEEP call get under way before the signal.
    std::this_thread::sleep_for(200ms);
    ::kill(host_->process().pid(), SIGTERM);
    EXPECT_TRUE(idle.closedWithin(2s));
    const auto r = busy.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::Success);
    EXPECT_EQ(r->fields.integer("INT001", 0), 800);
    EXPECT_EQ(host_->process().wait(5s), 0);

    // The log is read only after the host has exited. Each call line carries the first INF002
    // value, the service and the result, and times are written in microseconds ("us").
    const std::string log = test::readFile(host_->logPath());
    EXPECT_NE(log.find("call 7059 FAIL FAIL "), std::string::npos) << log;
    EXPECT_NE(log.find("call 7059 NOSUCH TPENOENT "), std::string::npos) << log;
    EXPECT_NE(log.find("call 7059 SLEEP OK "), std::string::npos) << log;
    EXPECT_NE(log.find("us"), std::string::npos);
}

// Passing {} gives an empty config text. With --threads 1, three WORKER calls must each return
// INT101 0, and INT102 must count 1, 2, 3.
TEST_F(MonitorHost, EachWorkerKeepsItsOwnState) {
    start({}, {"--threads", "1"});
    Raw c(port());
    for (int i = 1; i <= 3; ++i) {
        c.send(frame("WORKER"));
        const auto r = c.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->fields.integer("INT101", 0), 0);
        EXPECT_EQ(r->fields.integer("INT102", 0), i);
    }
}

// Starting the host writes tmax.env under the system root. Its whole text must match, with CRLF
// line ends and the port the host actually listens on.
TEST_F(MonitorHost, WritesTheClientsEnvironmentFile) {
    start();
    const std::string env =
        test::readFile(platform::systemRoot() / "drive_c/WINDOWS/system32/tmax.env");
    EXPECT_EQ(env, "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" +
                       std::to_string(port()) + "\r\nTMAX_CONNECT_TIMEOUT=3\r\n");
}

// Expected codes are 0 for --help and 2 for an unknown option or a bad --port value (70000 is
// above 65535). They are 1 for a bad or missing config file, an invalid listen address, or a port
// that cannot be bound.
TEST(MonitorCommandLine, ExitCodes) {
    TempRoot root(false);
    test::writeFile(root.path() / "Ini/bad.ini", "[Monitor]\r\nPort=abc\r\n");
    const int busyPort = test::freePort();
    // Hold a port so that listening on it fails.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(busyPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--port", "70000"}, 2},
        {{"--port", "x"}, 2},
        {{"--config", (root.path() / "Ini/bad.ini").string()}, 1},
        {{"--config", (root.path() / "Ini/none.ini").string()}, 1},
        {{"--listen", "999.1.1.1", "--port", "0"}, 1},
        {{"--port", std::to_string(busyPort)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Each case starts the test host binary with only these arguments and waits up to 10 s for
        // its exit code.
        test::ChildProcess p(test::testHostPath(), c.args);
        EXPECT_EQ(p.wait(10s), c.code);
    }
    ::close(holder);
}

// Section and key names are given in mixed case ([monitor], listen, [LIMITS]) and must still load.
// Before loading, the database defaults to an sqlite file under the temp root's var directory.
TEST(MonitorConfig, FileValuesAndTheirChecks) {
    TempRoot root(false);
    const auto file = root.path() / "Ini/monitor.ini";
    test::writeFile(file, "[monitor]\r\nlisten=127.0.0.2\r\nPort=4321\r\nThreads=3\r\n"
                          "Database=sqlite:/x.db\r\nLog=stderr\r\n[LIMITS]\r\nConnections=7\r\n"
                          "FrameBytes=65536\r\nIdleTimeout=9\r\nCallTimeout=8\r\n");
    Config c = defaultConfig();
    EXPECT_EQ(c.database, "sqlite:" + (root.path() / "var/moxe.db").string());
    loadConfigFile(file, true, c);
    EXPECT_EQ(c.listenAddress, "127.0.0.2");
    EXPECT_EQ(c.port, 4321);
    EXPECT_EQ(c.threads, 3u);
    EXPECT_EQ(c.workerCount(), 3u);
    EXPECT_EQ(c.database, "sqlite:/x.db");
    EXPECT_EQ(c.log, "stderr");
    EXPECT_EQ(c.maxConnections, 7u);
    EXPECT_EQ(c.maxFrameBytes, 65536u);
    EXPECT_EQ(c.idleTimeout, 9s);
    EXPECT_EQ(c.callTimeout, 8s);

    // Each of these must throw ConfigError: a negative port, a non-numeric thread count, zero
    // connections, a 10-byte frame limit and a zero idle timeout.
    for (const char* bad : {"[Monitor]\r\nPort=-1\r\n", "[Monitor]\r\nThreads=lots\r\n",
                            "[Limits]\r\nConnections=0\r\n", "[Limits]\r\nFrameBytes=10\r\n",
                            "[Limits]\r\nIdleTimeout=0\r\n"}) {
        SCOPED_TRACE(bad);
        test::writeFile(file, bad);
        Config d = defaultConfig();
        EXPECT_THROW(loadConfigFile(file, true, d), ConfigError);
    }
    // An absent file is accepted when the second argument is false and throws std::runtime_error
    // when it is true.
    Config d = defaultConfig();
    EXPECT_NO_THROW(loadConfigFile(root.path() / "Ini/absent.ini", false, d));
    EXPECT_THROW(loadConfigFile(root.path() / "Ini/absent.ini", true, d), std::runtime_error);
}

} // namespace
} // namespace moxe::monitor
