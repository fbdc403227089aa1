// The component's settings: FileName, Server and what they read from the environment file,
// and the reachability check. None of this talks to a monitor.
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "txclient/standard_call.h"
#include "txclient/ttmax.h"
#include "txclient_support.h"

#include <gtest/gtest.h>

#include <chrono>

using moxe::platform::MsgIcon;
using moxe::test::RecordingDialogs;
using moxe::test::TempRoot;
using moxe::txclient::TTMAX;
namespace test = moxe::test;

namespace {

// The path the component is pointed at; writeEnvironment fills it before each SetFileName.
const std::string kEnv(moxe::txclient::kEnvironmentFile);

// tmax is declared last, so it is destroyed before the dialogs and the root it may use.
class Settings : public ::testing::Test {
protected:
    TempRoot root{false};
    RecordingDialogs dialogs;
    TTMAX tmax;
};

} // namespace

TEST_F(Settings, StartsEmpty) {
    EXPECT_FALSE(tmax.Active());
    EXPECT_EQ(tmax.FileName(), "");
    EXPECT_EQ(tmax.Server(), "");
    EXPECT_EQ(tmax.Host(), "");
    EXPECT_EQ(tmax.Port(), 0);
    EXPECT_EQ(tmax.ConnectTimeout(), 0);
    EXPECT_FALSE(tmax.HasBuffer());
    EXPECT_EQ(tmax.BufferSize(), 0);
}

// A section matches in any case, but only an upper-case label finds one, even against an
// identically spelled mixed-case section. Once a section is found, a missing or non-integer key
// gives host "", port -1 and timeout 3000. The timeout is stored in milliseconds, and 3000000 s ×
// 1000 exceeds INT32_MAX, so it is capped there.
TEST_F(Settings, LabelLookup) {
    struct Case {
        const char* what;
        std::string file;
        std::string label;
        bool found;
        std::string host;
        int32_t port;
        int32_t timeout;
    } cases[] = {
        {"exact",
         "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=10.1.2.3\r\nTMAX_HOST_PORT=9000\r\n"
         "TMAX_CONNECT_TIMEOUT=5\r\n",
         "DELM_MOXEPRJ", true, "10.1.2.3", 9000, 5000},
        {"section in lower case", "[delm_moxeprj]\r\nTMAX_HOST_ADDR=h\r\nTMAX_HOST_PORT=1\r\n",
         "DELM_MOXEPRJ", true, "h", 1, 3000},
        {"label in lower case", "[DELM_MOXEPRJ]\r\nTMAX_HOST_PORT=1\r\n", "delm_moxeprj", false, "",
         0, 0},
        {"mixed-case label", "[Delm_MoxePrj]\r\nTMAX_HOST_PORT=1\r\n", "Delm_MoxePrj", false, "", 0,
         0},
        {"empty label", "[DELM_MOXEPRJ]\r\n", "", false, "", 0, 0},
        {"keys missing", "[OTHER]\r\nTMAX_HOST_PORT=5\r\n[DELM_MOXEPRJ]\r\n", "DELM_MOXEPRJ", true,
         "", -1, 3000},
        {"values no integers",
         "[DELM_MOXEPRJ]\r\nTMAX_HOST_PORT=80a\r\nTMAX_CONNECT_TIMEOUT=soon\r\n", "DELM_MOXEPRJ",
         true, "", -1, 3000},
        {"first of two matching sections",
         "[delm_moxeprj]\r\nTMAX_HOST_PORT=1\r\n[DELM_MOXEPRJ]\r\nTMAX_HOST_PORT=2\r\n",
         "DELM_MOXEPRJ", true, "", 1, 3000},
        // A timeout in seconds that would overflow 32 bits in milliseconds.
        {"huge timeout", "[DELM_MOXEPRJ]\r\nTMAX_CONNECT_TIMEOUT=3000000\r\n", "DELM_MOXEPRJ", true,
         "", -1, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeEnvironment(c.file);
        // A fresh component for each case: a failed lookup keeps earlier settings, so reusing one
        // would spoil the empty-Server checks.
        TTMAX t;
        t.SetFileName(kEnv);
        ASSERT_EQ(t.FileName(), kEnv);
        // Cleared just before SetServer, so only the box from this lookup is counted.
        dialogs.clear();
        t.SetServer(c.label);
        if (c.found) {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_EQ(t.Server(), c.label);
            EXPECT_EQ(t.Host(), c.host);
            EXPECT_EQ(t.Port(), c.port);
            EXPECT_EQ(t.ConnectTimeout(), c.timeout);
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].caption, "Error");
            EXPECT_EQ(dialogs.boxes[0].icon, MsgIcon::Error);
            EXPECT_EQ(dialogs.boxes[0].text,
                      "[" + c.label + "] TMAX Server not found.\r\r(" + kEnv + ")");
            EXPECT_EQ(t.Server(), "");
            EXPECT_EQ(t.Port(), 0);
        }
    }
}

// The third argument of environmentFor becomes a 2000 ms timeout. The failed lookup shows one box
// and changes none of the accepted values.
TEST_F(Settings, UnknownLabelKeepsThePreviousSettings) {
    test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", 7001, 2) + "[OTHER]\r\n");
    tmax.SetFileName(kEnv);
    tmax.SetServer("DELM_MOXEPRJ");
    tmax.SetServer("NOWHERE");
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(tmax.Server(), "DELM_MOXEPRJ");
    EXPECT_EQ(tmax.Host(), "127.0.0.1");
    EXPECT_EQ(tmax.Port(), 7001);
    EXPECT_EQ(tmax.ConnectTimeout(), 2000);
}

// A missing file is refused, so FileName stays empty and the box's parentheses show nothing.
TEST_F(Settings, MissingFileWithNoFileBefore) {
    tmax.SetFileName(kEnv);
    EXPECT_EQ(tmax.FileName(), "");
    tmax.SetServer("DELM_MOXEPRJ");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "[DELM_MOXEPRJ] TMAX Server not found.\r\r()");
    EXPECT_EQ(tmax.Server(), "");
}

// Both refusals keep the section list read earlier. SetServer still succeeds with port 7002,
// although FileName now reads empty.
TEST_F(Settings, MissingFileKeepsThePreviousSectionList) {
    test::writeEnvironment("[FIRST]\r\n" + test::environmentFor("DELM_MOXEPRJ", 7002));
    tmax.SetFileName(kEnv);
    EXPECT_EQ(tmax.Sections(), (std::vector<std::string>{"FIRST", "DELM_MOXEPRJ"}));
    // A folder of that name is no file either.
    tmax.SetFileName("C:\\WINDOWS\\system32");
    EXPECT_EQ(tmax.FileName(), "");
    tmax.SetFileName("C:\\WINDOWS\\system32\\nothing.env");
    EXPECT_EQ(tmax.FileName(), "");
    EXPECT_EQ(tmax.Sections(), (std::vector<std::string>{"FIRST", "DELM_MOXEPRJ"}));
    tmax.SetServer("DELM_MOXEPRJ");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(tmax.Port(), 7002);
}

// Sections are read when SetFileName is called: the rewrite goes unseen until the name is set
// again.
TEST_F(Settings, FileNameRereadsTheSections) {
    test::writeEnvironment("[A]\r\n[B]\r\n");
    tmax.SetFileName(kEnv);
    test::writeEnvironment("[C]\r\n");
    EXPECT_EQ(tmax.Sections().size(), 2u);
    tmax.SetFileName(kEnv);
    EXPECT_EQ(tmax.Sections(), std::vector<std::string>{"C"});
}

// The path is matched regardless of case, and FileName keeps the spelling given.
TEST_F(Settings, WindowsPathsMatchWithoutRegardToCase) {
    test::writeEnvironment("[X]\r\n");
    tmax.SetFileName("c:\\windows\\SYSTEM32\\TMAX.ENV");
    EXPECT_EQ(tmax.FileName(), "c:\\windows\\SYSTEM32\\TMAX.ENV");
    EXPECT_EQ(tmax.Sections(), std::vector<std::string>{"X"});
}

// --- CheckServer ---

TEST_F(Settings, CheckServerConnectsAndSendsNothing) {
    // Both a literal address and a host name must resolve. A count of 0 from acceptAndDrain shows
    // a connection that closed without data.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        test::Listener listener;
        test::writeEnvironment("[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=" + std::string(host) +
                               "\r\nTMAX_HOST_PORT=" + std::to_string(listener.port()) + "\r\n");
        tmax.SetFileName(kEnv);
        tmax.SetServer("DELM_MOXEPRJ");
        EXPECT_TRUE(tmax.CheckServer());
        EXPECT_EQ(listener.acceptAndDrain(), 0); // connected, closed, not a byte sent
    }
}

// The -1 at the end shows the listener never saw a connection from any of these checks.
TEST_F(Settings, CheckServerFalseWithoutHostOrPortAndWithoutTryingToConnect) {
    test::Listener listener;
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"port key missing", "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\n"},
        {"host key missing",
         "[DELM_MOXEPRJ]\r\nTMAX_HOST_PORT=" + std::to_string(listener.port()) + "\r\n"},
    };
    EXPECT_FALSE(tmax.CheckServer()); // no label accepted yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeEnvironment(c.file);
        TTMAX t;
        t.SetFileName(kEnv);
        t.SetServer("DELM_MOXEPRJ");
        EXPECT_FALSE(t.CheckServer());
    }
    EXPECT_EQ(listener.acceptAndDrain(), -1);
}

// Every case fails: none of these settings can give a connection.
TEST_F(Settings, CheckServerFalseForHostsThatDoNotAnswer) {
    struct Case {
        const char* what;
        std::string host;
        int port;
    } cases[] = {
        {"nothing listening", "127.0.0.1", test::freePort()},
        {"unknown host", "no-such-host.invalid", 80},
        {"no address", "999.1.1.1", 80},
        {"port out of range", "127.0.0.1", 70000},
        {"port zero", "127.0.0.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeEnvironment("[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=" + c.host +
                               "\r\nTMAX_HOST_PORT=" + std::to_string(c.port) +
                               "\r\nTMAX_CONNECT_TIMEOUT=1\r\n");
        TTMAX t;
        t.SetFileName(kEnv);
        t.SetServer("DELM_MOXEPRJ");
        EXPECT_FALSE(t.CheckServer());
    }
}

// With the one-second timeout the check must wait about that long, at least 900 ms. The 20 s bound
// only catches a hang.
TEST_F(Settings, CheckServerGivesUpAfterTheTimeout) {
    test::Listener busy(/*fill=*/true); // accepts nothing more: the connect hangs
    test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", busy.port(), 1));
    tmax.SetFileName(kEnv);
    tmax.SetServer("DELM_MOXEPRJ");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tmax.CheckServer());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(20));
}
