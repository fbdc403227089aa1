// Hostile clients against a real host process: each attack runs while its connections are
// held, then what must hold is checked: a normal call is answered within a second and logged
// with who made it from where, the host's peak memory stays within its receive budget plus a
// margin, and the host says in its log what it did about the attack.
#include "raw_client.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "tmax/tmax.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace moxe::monitor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::frame;
using test::Raw;

using Held = std::vector<std::unique_ptr<Raw>>;

constexpr long kBudgetKiB = 32 * 1024;

void bigUnfinishedFrames(int port, Held& held) {
    // 24 connections each announce 15 MiB and send 4 MiB of it: 96 MiB against a budget of 32.
    std::string start = frame("ECHO");
    start[8] = 0, start[9] = 0, start[10] = '\xF0', start[11] = 0;
    start.resize(4u << 20, 'x');
    for (int i = 0; i < 24; ++i) {
        held.push_back(std::make_unique<Raw>(port));
        held.back()->send(start); // ends early where the host refuses the frame
    }
}

void connectionFlood(int port, Held& held) {
    for (int i = 0; i < 200; ++i) { // three times the limit, all idle
        held.push_back(std::make_unique<Raw>(port));
    }
}

void byteByByte(int port, Held& held) {
    const std::string f = frame("ECHO");
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<Raw>(port));
    }
    // A byte on every connection each 100 ms, for longer than the frame deadline of 1 s.
    for (std::size_t at = 0; at < 15; ++at) {
        for (auto& c : held) {
            c->send(f.substr(at, 1));
        }
        std::this_thread::sleep_for(100ms);
    }
    for (auto& c : held) {
        EXPECT_TRUE(c->closedWithin(2s));
    }
}

void garbage(int port, Held& held) {
    std::mt19937 random(13);
    for (int i = 0; i < 50; ++i) {
        std::string noise(64 + i, '\0');
        for (char& c : noise) {
            c = static_cast<char>(random());
        }
        held.push_back(std::make_unique<Raw>(port));
        held.back()->send(noise);
        const auto r = held.back()->reply(nullptr, 2s);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, wire::ReplyStatus::SystemError);
        EXPECT_TRUE(r->error == TPEPROTO || r->error == TPELIMIT) << r->error;
        EXPECT_TRUE(held.back()->closedWithin(2s));
    }
}

struct Attack {
    const char* name;
    const char* limits;
    std::function<void(int port, Held&)> run;
    const char* logged;
};

const Attack kAttacks[] = {
    {"BigUnfinishedFrames", "ReceiveBudget=33554432\r\nFrameTimeout=30\r\n", bigUnfinishedFrames,
     "receive budget spent"},
    {"ConnectionFlood", "Connections=64\r\n", connectionFlood,
     "idle connection closed to admit a new one"},
    {"ByteByByte", "FrameTimeout=1\r\n", byteByByte, "frame not complete in time"},
    {"Garbage", "", garbage, "bad frame"},
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class MonitorHostile : public ::testing::TestWithParam<Attack> {};

// Waits (the log reaches its file within a second) until the log holds every text.
std::string logHolding(const std::filesystem::path& file, std::vector<std::string> texts) {
    std::string log;
    for (const auto until = Clock::now() + 5s; Clock::now() < until;) {
        log = test::readFile(file);
        bool all = true;
        for (const auto& t : texts) {
            all = all && log.find(t) != std::string::npos;
        }
        if (all) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    return log;
}

TEST_P(MonitorHostile, TheHostServesOthersWithinItsBudget) {
    const Attack& attack = GetParam();
    test::TempRoot root(false);
    test::TestHost host(std::string("[Limits]\r\nIdleTimeout=30\r\n") + attack.limits);
    ASSERT_TRUE(test::echoWorks(host.port()));
    const pid_t pid = host.process().pid();
    const long before = test::peakResidentKiB(pid);

    Held held;
    attack.run(host.port(), held);
    if (HasFailure()) {
        return;
    }
    const auto started = Clock::now();
    {
        Raw normal(host.port());
        normal.send(frame("ECHO", test::headerFor("ECHO"), 77));
        std::uint32_t callId = 0;
        const auto r = normal.reply(&callId, 1s);
        ASSERT_TRUE(r) << "no answer within a second";
        EXPECT_EQ(r->status, wire::ReplyStatus::Success);
        EXPECT_EQ(callId, 77u);
    }
    EXPECT_LT(Clock::now() - started, 1s);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer keeps freed memory in quarantine, and shadows it
    const long peak = test::peakResidentKiB(pid);
    EXPECT_LT(peak - before, kBudgetKiB + 64 * 1024) << before << " KiB before, peak " << peak;
#else
    (void)pid, (void)before;
#endif

    const std::string log = logHolding(host.logPath(), {attack.logged, "result=OK"});
    EXPECT_NE(log.find(attack.logged), std::string::npos) << log.substr(0, 4000);
    // Who called what from where, with the result and the time taken.
    static const std::regex line("call peer=127\\.0\\.0\\.1:[0-9]+ user=7059 service=ECHO "
                                 "function=S01 subject=- result=OK time=[0-9]+us\n");
    EXPECT_TRUE(std::regex_search(log, line)) << log.substr(0, 4000);
    held.clear();
    EXPECT_EQ(host.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, MonitorHostile, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// A host whose descriptor limit is below its connection limit lowers the latter (saying so
// once), so that a flood meets its own limit, with eviction, instead of a full descriptor
// table where a client can be neither served nor refused.
TEST(MonitorDescriptors, TheConnectionLimitFitsTheDescriptorLimit) {
    test::TempRoot root(false);
    const auto config = root.path() / "Ini" / "fds.ini";
    test::writeFile(config, "[Limits]\r\nConnections=1024\r\n");
    const auto log = root.path() / "var" / "monitor.log";
    // A hard limit of 300 descriptors, which the host cannot raise.
    test::ChildProcess host("/usr/bin/prlimit",
                            {"--nofile=300:300", test::testHostPath().string(), "--port", "0",
                             "--threads", "2", "--config", config.string(), "--log", log.string()});
    const auto line = host.waitFor("listening on", 20s);
    ASSERT_TRUE(line);
    const int port = std::stoi(line->substr(line->rfind(':') + 1));
    Held held;
    for (int i = 0; i < 320; ++i) { // past the 220 that fit, and the 300 descriptors
        held.push_back(std::make_unique<Raw>(port));
    }
    const auto started = Clock::now();
    EXPECT_TRUE(test::echoWorks(port, 1s));
    EXPECT_LT(Clock::now() - started, 1s);
    const std::string text = logHolding(log, {"Connections 1024 lowered to 220", "result=OK"});
    EXPECT_NE(text.find("the descriptor limit is 300: Connections 1024 lowered to 220"),
              std::string::npos)
        << text.substr(0, 2000);
    EXPECT_NE(text.find("idle connection closed to admit a new one"), std::string::npos);
    EXPECT_EQ(text.find("accept:"), std::string::npos);
}

} // namespace
} // namespace moxe::monitor
