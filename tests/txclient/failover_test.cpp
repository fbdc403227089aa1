// Failover to the backup host of a label (TMAX_BACKUP_ADDR, TMAX_BACKUP_PORT): the library's
// calls and the component's reachability check reach the backup within the one connect budget
// when the first host refuses or never answers, and fail when both are down or the label names
// no backup.
#include "support/child_process.h"
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "tmax/tmax.h"
#include "txclient/ttmax.h"
#include "txclient_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using moxe::txclient::TTMAX;
namespace test = moxe::test;

// The one path that both the library's tmaxreadenv and the component's SetFileName read; SetUp
// fills it with writeEnvironment.
const char* const kEnv = "C:\\WINDOWS\\system32\\tmax.env";
const char* const kLabel = "DELM_MOXEPRJ";

// portOf maps these to ports: up is the child host, silent is the full listener, refused is a
// fresh free port. none writes no backup keys.
enum class Peer { up, refused, silent, none };

struct Case {
    const char* what;
    Peer first;
    Peer backup;
    int err; // 0: the call goes through
};

// Two refusals give TPESYSTEM, as does a refused host with no backup. A silent first host followed
// by a refusing backup gives TPETIME instead.
const Case kCases[] = {
    {"first host up", Peer::up, Peer::refused, 0},
    {"first host refused", Peer::refused, Peer::up, 0},
    {"first host silent", Peer::silent, Peer::up, 0},
    {"both down", Peer::refused, Peer::refused, TPESYSTEM},
    {"first silent, backup down", Peer::silent, Peer::refused, TPETIME},
    {"backup missing", Peer::refused, Peer::none, TPESYSTEM},
};

class Failover : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        host_.emplace(MOXE_TESTHOST, std::vector<std::string>{"--port", "0", "--threads", "1"});
        auto line = host_->readLine(20s);
        ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0) << line.value_or("no output");
        hostPort_ = std::stoi(line->substr(line->rfind(':') + 1));
        const Case& c = GetParam();
        std::string env = "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" +
                          std::to_string(portOf(c.first)) + "\r\nTMAX_CONNECT_TIMEOUT=1\r\n";
        if (c.backup != Peer::none)
            env += "TMAX_BACKUP_ADDR=localhost\r\nTMAX_BACKUP_PORT=" +
                   std::to_string(portOf(c.backup)) + "\r\n";
        test::writeEnvironment(env);
    }
    void TearDown() override { tpend(); }

    // A refused or missing peer gets a fresh free port on each call. For none this port is never
    // written, because SetUp skips the backup keys.
    int portOf(Peer p) {
        switch (p) {
        case Peer::up:
            return hostPort_;
        case Peer::silent:
            return silent_.port();
        default:
            return test::freePort();
        }
    }

    // The time a connect may take: the budget of one second, and some slack for a busy machine.
    static void expectWithinBudget(Clock::duration took) { EXPECT_LT(took, 2500ms); }

    test::TempRoot root_{false};
    test::RecordingDialogs dialogs_;
    test::Listener silent_{true}; // its accept queue is full: connects hang unanswered
    // Held in an optional so the child process is started in SetUp, where its output can be
    // checked.
    std::optional<test::ChildProcess> host_;
    int hostPort_ = 0;
};

// The call goes through the library alone, not the component. tpcall takes &b because the reply is
// stored back through it, and on success the reply carries STR001 back unchanged.
TEST_P(Failover, CallReachesTheBackupWithinTheConnectBudget) {
    const Case& c = GetParam();
    ASSERT_GE(tmaxreadenv(kEnv, kLabel), 0);
    char* b = tpalloc("FIELD", nullptr, 1024);
    auto put = [&](const char* name, const char* value) {
        EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid(name), value, 0), 0);
    };
    for (const char* v : {"7059", "DELM-OPERATOR", "DELM"})
        put("INF002", v);
    put("INF003", "ECHO");
    put("INF001", "S01");
    put("STR001", "20240105");
    long len = 0;
    const auto started = Clock::now();
    const int rc = tpcall("ECHO", b, 0, &b, &len, TPNOTRAN);
    const auto took = Clock::now() - started;
    if (c.err == 0) {
        ASSERT_EQ(rc, 0) << tpstrerror(gettperrno());
        EXPECT_STREQ(fbgetvals(reinterpret_cast<FBUF*>(b), Fldid("STR001"), 0), "20240105");
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(gettperrno(), c.err) << tpstrerror(gettperrno());
    }
    if (c.first == Peer::silent) {
        // 450 ms rather than the full 500 leaves room for timer granularity.
        EXPECT_GE(took, 450ms); // the first host had its half of the budget
    }
    expectWithinBudget(took);
    tpfree(b);
}

// The component's check must agree with the library's call: reachable exactly in the cases where
// the call succeeds, and within the same budget.
TEST_P(Failover, CheckServerAsksTheBackupWithinTheConnectBudget) {
    const Case& c = GetParam();
    TTMAX tmax;
    tmax.SetFileName(kEnv);
    tmax.SetServer(kLabel);
    const auto started = Clock::now();
    EXPECT_EQ(tmax.CheckServer(), c.err == 0);
    expectWithinBudget(Clock::now() - started);
}

// Test names may hold only letters, digits and '_', so "first silent, backup down" becomes
// "first_silent__backup_down".
INSTANTIATE_TEST_SUITE_P(Cases, Failover, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// With neither backup key, BackupHost is empty and BackupPort is 0. With only one of them, the
// other is taken from the host's own setting, e.g. port 9000 for a lone TMAX_BACKUP_ADDR.
TEST(FailoverSettings, BackupDefaultsToTheHostsOwnAddressAndPort) {
    test::TempRoot root{false};
    test::RecordingDialogs dialogs;
    struct Row {
        const char* keys;
        const char* host;
        int port;
    } rows[] = {
        {"", "", 0},
        {"TMAX_BACKUP_ADDR=10.0.0.2\r\n", "10.0.0.2", 9000},
        {"TMAX_BACKUP_PORT=9001\r\n", "127.0.0.1", 9001},
        {"TMAX_BACKUP_ADDR=10.0.0.2\r\nTMAX_BACKUP_PORT=9002\r\n", "10.0.0.2", 9002},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        test::writeEnvironment(
            std::string("[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=9000\r\n") +
            r.keys);
        TTMAX tmax;
        tmax.SetFileName(kEnv);
        tmax.SetServer(kLabel);
        EXPECT_EQ(tmax.BackupHost(), r.host);
        EXPECT_EQ(tmax.BackupPort(), r.port);
        EXPECT_GE(tmaxreadenv(kEnv, kLabel), 0);
    }
    // A backup port above 65535 makes tmaxreadenv fail with TPEINVAL.
    test::writeEnvironment("[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=9000\r\n"
                           "TMAX_BACKUP_PORT=70000\r\n");
    EXPECT_LT(tmaxreadenv(kEnv, kLabel), 0);
    EXPECT_EQ(gettperrno(), TPEINVAL);
}

} // namespace
