// The service host as a process on a loopback port, driven with raw frames: bad input,
// limits, timeouts, clean stop, access log, command line.
#include "monitor/config.h"
#include "platform/root.h"
#include "raw_client.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "text/cp949.h"
#include "tmax/tmax.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace moxe::monitor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::echoWorks;
using test::frame;
using test::headerFor;
using test::Raw;
using test::residentKiB;
using test::TempRoot;
using test::TestHost;

class MonitorHost : public ::testing::Test {
protected:
    void start(std::string_view config =
                   "[Limits]\r\nIdleTimeout=1\r\nFrameTimeout=1\r\nCallTimeout=1\r\n",
               std::vector<std::string> args = {}) {
        host_ = std::make_unique<TestHost>(config, std::move(args));
    }
    int port() const { return host_->port(); }
    // A failed test shows what the host logged.
    void TearDown() override {
        if (HasFailure() && host_) {
            host_->stop();
            std::cerr << "the host's log:\n" << test::readFile(host_->logPath());
        }
    }

    TempRoot root_{false};
    std::unique_ptr<TestHost> host_;
};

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
        truncated.send(f.substr(0, f.size() / 2));
    }
    EXPECT_TRUE(echoWorks(port()));
}

TEST_F(MonitorHost, AnnouncedLengthsCostNothingUntilTheBytesArrive) {
    start("[Limits]\r\nIdleTimeout=30\r\nCallTimeout=30\r\n");
    ASSERT_TRUE(echoWorks(port()));
    const long before = residentKiB(host_->process().pid());
    std::vector<std::unique_ptr<Raw>> liars;
    for (int i = 0; i < 20; ++i) {
        liars.push_back(std::make_unique<Raw>(port()));
        std::string header = frame("ECHO").substr(0, wire::kHeaderBytes + 8);
        header[8] = 0, header[9] = 0, header[10] = '\xF0', header[11] = 0; // 15 MiB to come
        liars.back()->send(header);
    }
    ASSERT_TRUE(echoWorks(port())); // every header has been read by now
    const long after = residentKiB(host_->process().pid());
    EXPECT_LT(after - before, 64 * 1024) << before << " KiB before, " << after << " after";
}

TEST_F(MonitorHost, SilentAndStalledClientsAreClosed) {
    start();
    Raw silent(port());
    Raw stalled(port());
    stalled.send(frame("ECHO").substr(0, 20)); // the header, and a body that never comes
    const auto started = Clock::now();
    EXPECT_TRUE(silent.closedWithin(5s));
    EXPECT_TRUE(stalled.closedWithin(5s));
    EXPECT_LT(Clock::now() - started, 4s);
    EXPECT_TRUE(echoWorks(port()));
}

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
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(echoWorks(port()));
    // Cut off once the reply has stood still for the call timeout of 1 s (the log reaches its
    // file within a second).
    bool cut = false;
    for (const auto until = Clock::now() + 15s; !cut && Clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        cut = test::readFile(host_->logPath()).find("connection timed out") != std::string::npos;
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(echoWorks(port()));
}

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
    EXPECT_TRUE(open[0]->closedWithin(5s));
    open[2]->send(frame("ECHO"));
    EXPECT_TRUE(open[2]->reply());

    // No connection is idle while each is in the middle of a frame: the next is refused.
    const std::string half = frame("ECHO").substr(0, 20);
    open[1]->send(half);
    open[2]->send(half);
    newcomer.send(half);
    std::this_thread::sleep_for(1s); // the host has read the halves (no sign of it on the wire)
    Raw extra(port());
    std::uint32_t callId = 99;
    const auto r = extra.reply(&callId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::SystemError);
    EXPECT_EQ(r->error, TPELIMIT);
    EXPECT_EQ(callId, 0u);
    EXPECT_TRUE(extra.closedWithin(2s));
}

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
    std::this_thread::sleep_for(200ms);
    ::kill(host_->process().pid(), SIGTERM);
    EXPECT_TRUE(idle.closedWithin(2s));
    const auto r = busy.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, wire::ReplyStatus::Success);
    EXPECT_EQ(r->fields.integer("INT001", 0), 800);
    EXPECT_EQ(host_->process().wait(5s), 0);

    const std::string log = test::readFile(host_->logPath());
    for (const char* line : {"user=7059 service=FAIL function=S01 subject=- result=FAIL time=",
                             "user=7059 service=NOSUCH function=S01 subject=- result=TPENOENT",
                             "user=7059 service=SLEEP function=S01 subject=- result=OK time="}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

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

TEST_F(MonitorHost, WritesTheClientsEnvironmentFile) {
    start();
    const std::string env =
        test::readFile(platform::systemRoot() / "drive_c/WINDOWS/system32/tmax.env");
    EXPECT_EQ(env, "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" +
                       std::to_string(port()) + "\r\nTMAX_CONNECT_TIMEOUT=3\r\n");
}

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
        test::ChildProcess p(test::testHostPath(), c.args);
        EXPECT_EQ(p.wait(10s), c.code);
    }
    ::close(holder);
}

TEST(MonitorConfig, FileValuesAndTheirChecks) {
    TempRoot root(false);
    const auto file = root.path() / "Ini/monitor.ini";
    test::writeFile(file, "[monitor]\r\nlisten=127.0.0.2\r\nPort=4321\r\nThreads=3\r\n"
                          "Database=sqlite:/x.db\r\nLog=stderr\r\nLogBytes=100000\r\n"
                          "LogFiles=3\r\nGroupRead=1\r\n[LIMITS]\r\nConnections=7\r\n"
                          "FrameBytes=65536\r\nReceiveBudget=1000000\r\nIdleTimeout=9\r\n"
                          "FrameTimeout=2\r\nCallTimeout=8\r\n");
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
    EXPECT_EQ(c.frameTimeout, 2s);
    EXPECT_EQ(c.receiveBudgetBytes, 1000000u);
    EXPECT_EQ(c.logFiles.maxBytes, 100000u);
    EXPECT_EQ(c.logFiles.files, 3u);
    EXPECT_TRUE(c.logFiles.groupRead);

    for (const char* bad : {"[Monitor]\r\nPort=-1\r\n", "[Monitor]\r\nThreads=lots\r\n",
                            "[Limits]\r\nConnections=0\r\n", "[Limits]\r\nFrameBytes=10\r\n",
                            "[Limits]\r\nIdleTimeout=0\r\n", "[Limits]\r\nFrameTimeout=0\r\n",
                            "[Limits]\r\nReceiveBudget=4096\r\n", "[Monitor]\r\nGroupRead=2\r\n",
                            "[Monitor]\r\nLogFiles=0\r\n"}) {
        SCOPED_TRACE(bad);
        test::writeFile(file, bad);
        Config d = defaultConfig();
        EXPECT_THROW(loadConfigFile(file, true, d), ConfigError);
    }
    Config d = defaultConfig();
    EXPECT_NO_THROW(loadConfigFile(root.path() / "Ini/absent.ini", false, d));
    EXPECT_THROW(loadConfigFile(root.path() / "Ini/absent.ini", true, d), std::runtime_error);
}

} // namespace
} // namespace moxe::monitor
