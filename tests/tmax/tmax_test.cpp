// The client library through its C API: buffers, environment, and calls to the test host and
// to fake hosts that misbehave.
#include "tmax/tmax.h"

#include "platform/root.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "text/cp949.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using moxe::test::TempRoot;

// The Windows-form path that tests write through writeEnv under the system root.
const char* const kEnvFile = "C:\\WINDOWS\\system32\\tmax.env";
const char* const kLabel = "DELM_MOXEPRJ";

// Handles from tpalloc are passed to the fb* calls through this cast.
FBUF* fb(char* buffer) {
    return reinterpret_cast<FBUF*>(buffer);
}

int putText(char* buffer, const char* name, const std::string& value) {
    return fbput(fb(buffer), Fldid(name), value.c_str(), 0);
}

// Stores an integer by passing its bytes with length 0, as integer puts in this file do.
int putInt(char* buffer, const char* name, int value) {
    return fbput(fb(buffer), Fldid(name), reinterpret_cast<const char*>(&value), 0);
}

// Gives "<absent>" instead of a null pointer so tests can compare with EXPECT_EQ.
std::string get(char* buffer, const char* name, int nth = 0) {
    const char* v = fbgetvals(fb(buffer), Fldid(name), nth);
    return v == nullptr ? "<absent>" : v;
}

// A FIELD buffer with the request header of every call.
char* request(const char* service, long size = 1024) {
    char* b = tpalloc("FIELD", nullptr, size);
    putText(b, "INF002", "7059");
    putText(b, "INF002", moxe::text::cp949("가나다"));
    putText(b, "INF002", "DELM");
    putText(b, "INF003", service);
    putText(b, "INF001", "S01");
    return b;
}

void writeEnv(const std::string& body) {
    // Writes under platform::systemRoot(), the place where tmaxreadenv finds kEnvFile.
    moxe::test::writeFile(moxe::platform::systemRoot() / "drive_c/WINDOWS/system32/tmax.env", body);
}

// extra lines follow the port line. For example, envFor(1234, "TMAX_BLOCK_TIMEOUT=1\r\n") adds a
// block timeout to the label.
std::string envFor(int port, const std::string& extra = {}) {
    return "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" + std::to_string(port) +
           "\r\n" + extra;
}

// -------------------------------------------------------------------------------------------
// Buffers

TEST(TmaxBuffer, AllocatesKnownTypesOnly) {
    // An fbsize of -1 means fbget_fbsize does not take the handle as a field buffer.
    struct Case {
        const char* type;
        long size;
        bool ok;
        int err;
        long fbsize;
    };
    // A FIELD size of 0 gets 1024. A negative size, LONG_MAX or a null type is TPEINVAL, and an
    // unknown type is TPEOTYPE.
    const Case cases[] = {
        {"FIELD", 1024, true, 0, 1024},          {"FIELD", 0, true, 0, 1024},
        {"TPSTART", 100, true, 0, -1},           {"STRING", 100, false, TPEOTYPE, 0},
        {"FIELD", -1, false, TPEINVAL, 0},       {nullptr, 10, false, TPEINVAL, 0},
        {"FIELD", LONG_MAX, false, TPEINVAL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "(null)") + " " + std::to_string(c.size));
        char* b = tpalloc(c.type, nullptr, c.size);
        EXPECT_EQ(b != nullptr, c.ok);
        if (b != nullptr) {
            EXPECT_EQ(fbget_fbsize(fb(b)), c.fbsize);
        } else {
            EXPECT_EQ(gettperrno(), c.err);
        }
        tpfree(b);
    }
    // A TPSTART buffer is writable memory of the size asked.
    char* start = tpalloc("TPSTART", nullptr, 100);
    // Writing all 100 bytes shows the whole requested size is usable memory.
    std::memset(start, 'x', 100);
    EXPECT_EQ(fbput(fb(start), Fldid("STR001"), "a", 0), -1); // not a field buffer
    tpfree(start);
}

TEST(TmaxBuffer, BudgetRefusesPutsThatDoNotFit) {
    // An empty buffer costs 4 bytes, a text entry 8 + its length, an integer entry 8.
    char* b = tpalloc("FIELD", nullptr, 4 + 8 + 3 + 8);
    EXPECT_EQ(putText(b, "STR001", "abc"), 0);
    EXPECT_EQ(putInt(b, "INT002", 7), 0);
    EXPECT_LT(putText(b, "STR003", ""), 0); // one byte over
    // A refused put reports TPELIMIT and leaves earlier entries as they were.
    EXPECT_EQ(gettperrno(), TPELIMIT);
    EXPECT_EQ(get(b, "STR001"), "abc"); // what was there is intact
    EXPECT_EQ(get(b, "STR003"), "<absent>");

    // The standard request: header and a body fit 1024 bytes; a 2000-byte text does not.
    char* r = request("ECHO");
    EXPECT_EQ(putText(r, "STR001", "20240101"), 0);
    EXPECT_LT(putText(r, "STR002", std::string(2000, 'a')), 0);
    // fbinit with the buffer's own size drops every field and keeps the 1024 budget. A size of 3
    // is refused because even an empty buffer costs 4.
    EXPECT_EQ(fbinit(fb(r), static_cast<FLDLEN>(fbget_fbsize(fb(r)))), 0);
    EXPECT_EQ(get(r, "INF002"), "<absent>");
    EXPECT_EQ(fbget_fbsize(fb(r)), 1024);
    EXPECT_EQ(fbinit(fb(r), 3), -1); // below the empty buffer's own size
    tpfree(b);
    tpfree(r);
}

TEST(TmaxBuffer, ReallocGivesANewHandleAndKeepsTheFields) {
    char* b = request("ECHO", 200);
    // Growing gives a different handle with the same fields, and the old handle stops being valid.
    char* bigger = tprealloc(b, 4096);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, b);
    EXPECT_EQ(fbget_fbsize(fb(b)), -1); // the old handle is gone
    EXPECT_EQ(fbget_fbsize(fb(bigger)), 4096);
    EXPECT_EQ(get(bigger, "INF002", 2), "DELM");
    // Ten bytes cannot hold the header fields, so the call fails and the 4096-byte buffer stays
    // usable.
    EXPECT_EQ(tprealloc(bigger, 10), nullptr); // the fields would not fit
    EXPECT_EQ(fbget_fbsize(fb(bigger)), 4096); // and the buffer stays as it was
    tpfree(bigger);
}

// Handles are checked against live buffers. A freed pointer and a stack array are both refused
// rather than read.
TEST(TmaxBuffer, FreedAndForeignHandlesAreRefused) {
    char* b = tpalloc("FIELD", nullptr, 100);
    tpfree(b);
    tpfree(b);       // twice: ignored
    tpfree(nullptr); // ignored
    EXPECT_EQ(putText(b, "STR001", "x"), -1);
    EXPECT_EQ(gettperrno(), TPEINVAL);
    // The next buffers reuse the freed one's object: its old handle stays refused.
    std::vector<char*> later;
    // Per the comment above, later buffers reuse the freed object, yet none of the 20 new handles
    // equals the old one.
    for (int i = 0; i < 20; ++i) {
        later.push_back(tpalloc("FIELD", nullptr, 100));
        EXPECT_NE(later.back(), b);
    }
    EXPECT_EQ(putText(b, "STR001", "x"), -1);
    EXPECT_EQ(fbget_fbsize(fb(b)), -1);
    for (char* l : later) {
        EXPECT_EQ(fbget_fbsize(fb(l)), 100);
        tpfree(l);
    }
    // Memory that never came from tpalloc: every call on it must refuse.
    char local[64] = {};
    EXPECT_EQ(fbget_fbsize(fb(local)), -1);
    EXPECT_EQ(fbgetvals(fb(local), Fldid("STR001"), 0), nullptr);
    EXPECT_EQ(tprealloc(local, 10), nullptr);
}

TEST(TmaxBuffer, FieldIdsAndTextForEveryType) {
    // Names are a known prefix (INF, INT, STR) followed by exactly three digits. The same digits
    // give different ids for INT and STR.
    EXPECT_NE(Fldid("INF012"), BADFLDID);
    EXPECT_NE(Fldid("INT100"), Fldid("STR100"));
    for (const char* bad : {"", "inf012", "XYZ001", "INF12", "INF0123", "STRABC"}) {
        EXPECT_EQ(Fldid(bad), BADFLDID) << bad;
    }
    EXPECT_EQ(Fldid(nullptr), BADFLDID);

    char* b = tpalloc("FIELD", nullptr, 1024);
    EXPECT_EQ(fbput(fb(b), BADFLDID, "x", 0), -1);
    EXPECT_EQ(fbput(fb(b), Fldid("STR001"), nullptr, 0), -1);
    // A stated length refuses a value of the other kind instead of misreading it.
    const std::int32_t seven = 7;
    const char* const sevenBytes = reinterpret_cast<const char*>(&seven);
    EXPECT_EQ(fbput(fb(b), Fldid("STR001"), sevenBytes, sizeof seven), -1); // has NUL bytes
    EXPECT_EQ(gettperrno(), TPEINVAL);
    EXPECT_EQ(fbput(fb(b), Fldid("INT001"), "7", 1), -1);
    EXPECT_EQ(fbput(fb(b), Fldid("INT001"), "7", -1), -1);
    // After the refused puts the buffer holds nothing and keeps its budget.
    EXPECT_EQ(fbget_fbsize(fb(b)), 1024);
    EXPECT_EQ(fbgetvals(fb(b), Fldid("STR001"), 0), nullptr);
    EXPECT_EQ(fbgetvals(fb(b), Fldid("INT001"), 0), nullptr);
    // A stated length of 3 stores "abc" out of "abcdef".
    EXPECT_GE(fbput(fb(b), Fldid("STR009"), "abcdef", 3), 0); // exactly three bytes
    EXPECT_GE(fbput(fb(b), Fldid("INT009"), sevenBytes, sizeof seven), 0);
    EXPECT_STREQ(fbgetvals(fb(b), Fldid("STR009"), 0), "abc");
    EXPECT_STREQ(fbgetvals(fb(b), Fldid("INT009"), 0), "7");
    putInt(b, "INT101", INT_MIN);
    putInt(b, "INT101", 0);
    putInt(b, "INT101", 12345);
    putText(b, "STR102", moxe::text::cp949("합계"));
    // Both pointers are checked after both reads, so the text of one occurrence stays valid while
    // another is fetched.
    const char* first = fbgetvals(fb(b), Fldid("INT101"), 0);
    const char* third = fbgetvals(fb(b), Fldid("INT101"), 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(first, "-2147483648"); // still valid after another read
    EXPECT_STREQ(third, "12345");
    EXPECT_EQ(get(b, "INT101", 1), "0");
    EXPECT_EQ(get(b, "STR102"), moxe::text::cp949("합계"));
    // There are three INT101 occurrences, so index 3 and any negative index give nullptr.
    EXPECT_EQ(fbgetvals(fb(b), Fldid("INT101"), 3), nullptr);
    EXPECT_EQ(fbgetvals(fb(b), Fldid("INT101"), -1), nullptr);
    EXPECT_EQ(fbgetvals(fb(b), Fldid("STR999"), 0), nullptr);
    tpfree(b);
}

// -------------------------------------------------------------------------------------------
// Environment

TEST(TmaxEnv, ReadsTheLabelsSettings) {
    TempRoot root(false);
    struct Case {
        const char* what;
        std::string file; // empty: no file
        const char* label;
        int err; // 0: accepted
    };
    // Section and label match regardless of case. In the port cases, envFor(0) yields
    // "TMAX_HOST_PORT=0", and find("=0") lands on that port's "=0", since the address line has no
    // "=0"; it is replaced by "=abc" or "=--7100".
    const Case cases[] = {
        {"plain", envFor(1234), kLabel, 0},
        {"section in lower case",
         "[delm_moxeprj]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=1234\r\n", kLabel, 0},
        {"label in lower case", envFor(1234), "delm_moxeprj", 0},
        {"timeouts given", envFor(1234, "TMAX_CONNECT_TIMEOUT=5\r\nTMAX_BLOCK_TIMEOUT=2\r\n"),
         kLabel, 0},
        {"no file", "", kLabel, TPENOENT},
        {"unknown label", envFor(1234), "OTHER", TPENOENT},
        {"no port", "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\n", kLabel, TPEINVAL},
        {"port not a number", envFor(0).replace(envFor(0).find("=0"), 2, "=abc"), kLabel, TPEINVAL},
        {"port out of range", envFor(70000), kLabel, TPEINVAL},
        {"no host", "[DELM_MOXEPRJ]\r\nTMAX_HOST_PORT=1234\r\n", kLabel, TPEINVAL},
        {"port with two signs", envFor(0).replace(envFor(0).find("=0"), 2, "=--7100"), kLabel,
         TPEINVAL},
        // A timeout that is no number or out of range takes its default, as the component
        // takes it for the same key.
        {"block timeout negative", envFor(1234, "TMAX_BLOCK_TIMEOUT=-1\r\n"), kLabel, 0},
        {"connect timeout no number", envFor(1234, "TMAX_CONNECT_TIMEOUT=abc\r\n"), kLabel, 0},
        {"connect timeout zero", envFor(1234, "TMAX_CONNECT_TIMEOUT=0\r\n"), kLabel, 0},
        {"connect timeout over a day", envFor(1234, "TMAX_CONNECT_TIMEOUT=86401\r\n"), kLabel, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed before each case so that the "no file" case really finds none.
        std::filesystem::remove(root.path() / "drive_c/WINDOWS/system32/tmax.env");
        if (!c.file.empty()) {
            writeEnv(c.file);
        }
        const int rc = tmaxreadenv(kEnvFile, c.label);
        if (c.err == 0) {
            EXPECT_GE(rc, 0);
        } else {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(gettperrno(), c.err);
        }
    }
    // A null file name and an empty label are argument errors, not TPENOENT.
    EXPECT_LT(tmaxreadenv(nullptr, kLabel), 0);
    EXPECT_EQ(gettperrno(), TPEINVAL);
    EXPECT_LT(tmaxreadenv(kEnvFile, ""), 0);
    EXPECT_EQ(gettperrno(), TPEINVAL);
}

// -------------------------------------------------------------------------------------------
// Calls to the test host

class TmaxCall : public ::testing::Test {
protected:
    // The host closes a connection idle for 1 second, which the reconnect test relies on. Each
    // test also starts with the label read.
    void SetUp() override {
        host_ = std::make_unique<moxe::test::TestHost>("[Limits]\r\nIdleTimeout=1\r\n");
        ASSERT_GE(tmaxreadenv(kEnvFile, kLabel), 0);
    }
    // Closes this thread's link so the next test starts without one.
    void TearDown() override { tpend(); }

    // Members are built in declaration order, so the root exists before the host starts and
    // outlives it.
    TempRoot root_{false};
    std::unique_ptr<moxe::test::TestHost> host_;
};

TEST_F(TmaxCall, EchoKeepsPutOrderOccurrencesAndIntegers) {
    char* b = request("ECHO");
    putInt(b, "INT004", -17);
    putText(b, "STR005", moxe::text::cp949("설문"));
    // Kept to check that the request's handle is no longer valid once the reply replaces it.
    char* const sent = b;
    long len = -1;
    ASSERT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), 0) << tpstrerror(gettperrno());
    EXPECT_NE(b, sent); // the reply buffer replaced the request's handle
    EXPECT_EQ(fbget_fbsize(fb(sent)), -1);
    // 4 for the empty buffer, plus 8 for each of six text entries, plus their bytes: "7059" 4, the
    // CP949 name 6, "DELM" 4, "ECHO" 4, "S01" 3, STR005 4, plus 8 for the integer. That totals 85.
    EXPECT_EQ(len, 4 + 6 * 8 + (4 + 6 + 4 + 4 + 3 + 4) + 8); // the encoded size
    EXPECT_EQ(get(b, "INF002", 0), "7059");
    EXPECT_EQ(get(b, "INF002", 1), moxe::text::cp949("가나다"));
    EXPECT_EQ(get(b, "INF002", 2), "DELM");
    EXPECT_EQ(get(b, "INF002", 3), "<absent>");
    EXPECT_EQ(get(b, "INT004"), "-17"); // an integer read as text
    EXPECT_EQ(get(b, "STR005"), moxe::text::cp949("설문"));
    // The reply keeps the request's budget, so the recipe's ResetBuffer reuses it as is.
    EXPECT_EQ(fbget_fbsize(fb(b)), 1024);
    tpfree(b);
}

TEST_F(TmaxCall, FailedServiceStillDeliversItsReply) {
    char* b = request("FAIL");
    long len = 0;
    EXPECT_EQ(tpcall("FAIL", b, 0, &b, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPESVCFAIL);
    // The FAIL service's reply carries its message in INF012 and a partial result in STR101.
    EXPECT_EQ(get(b, "INF012"), moxe::text::cp949("테스트 실패"));
    EXPECT_EQ(get(b, "STR101"), "partial");
    EXPECT_GT(len, 0);
    EXPECT_STRNE(tpstrerror(TPESVCFAIL), "");
    tpfree(b);
}

TEST_F(TmaxCall, HostRefusalsReachTheCaller) {
    // An unknown service; a request without its header; no request buffer at all.
    char* b = request("NOSUCH");
    long len = 0;
    EXPECT_EQ(tpcall("NOSUCH", b, 0, &b, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPENOENT);
    // An unknown service, reported as TPENOENT, leaves the caller's buffer as it was.
    EXPECT_EQ(fbget_fbsize(fb(b)), 1024); // not replaced

    // Emptying the buffer drops the header. With only INF003 put back, the host rejects the
    // request with TPESVCFAIL and an INF012 message.
    ASSERT_GE(fbinit(fb(b), 1024), 0);
    putText(b, "INF003", "ECHO");
    EXPECT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPESVCFAIL);
    EXPECT_EQ(get(b, "INF012"), moxe::text::cp949("요청 헤더가 올바르지 않습니다."));

    char* none = nullptr;
    // Even with no request buffer, the reply comes back as a new buffer in none, which must be
    // freed.
    EXPECT_EQ(tpcall("ECHO", nullptr, 0, &none, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPESVCFAIL);
    EXPECT_NE(none, nullptr);
    tpfree(none);
    tpfree(b);

    // Bad arguments are refused before anything is sent.
    char* r = request("ECHO");
    // A null service name, the TPNOREPLY flag and a TPSTART request buffer are all refused
    // locally.
    EXPECT_EQ(tpcall(nullptr, r, 0, &r, &len, 0), -1);
    EXPECT_EQ(gettperrno(), TPEINVAL);
    EXPECT_EQ(tpcall("ECHO", r, 0, &r, &len, TPNOREPLY), -1);
    EXPECT_EQ(gettperrno(), TPEINVAL);
    char* start = tpalloc("TPSTART", nullptr, 100);
    EXPECT_EQ(tpcall("ECHO", start, 0, &r, &len, 0), -1);
    EXPECT_EQ(gettperrno(), TPEITYPE);
    tpfree(start);
    tpfree(r);
}

TEST_F(TmaxCall, ConnectionIsKeptAndReopenedAfterTheHostDroppedIt) {
    // After the second call the sleep outlasts the 1-second idle timeout. The third call therefore
    // finds its kept link closed and must reconnect.
    for (int i = 0; i < 3; ++i) {
        char* b = request("WORKER");
        long len = 0;
        ASSERT_EQ(tpcall("WORKER", b, 0, &b, &len, TPNOTRAN), 0);
        tpfree(b);
        if (i == 1) {
            std::this_thread::sleep_for(1500ms); // the host's idle timeout closes it
        }
    }
    EXPECT_EQ(tpend(), 0);
    // A second tpend with no link open still returns 0.
    EXPECT_EQ(tpend(), 0); // harmless when none is open
    char* b = request("ECHO");
    long len = 0;
    EXPECT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), 0); // reopens by itself
    tpfree(b);
}

TEST_F(TmaxCall, LargeRepliesReadInLinearTime) {
    // The reply must grow the buffer past its 1024-byte budget. In the reply, row 9999's INT101 is
    // 999900, that is 9999 × 100.
    char* b = request("ROWS");
    putInt(b, "INT001", 10000);
    putInt(b, "INT002", 12);
    long len = 0;
    ASSERT_EQ(tpcall("ROWS", b, 0, &b, &len, TPNOTRAN), 0);
    EXPECT_EQ(get(b, "INT100"), "10000");
    EXPECT_GT(fbget_fbsize(fb(b)), 1024); // grown to hold the reply
    EXPECT_EQ(get(b, "INT101", 9999), "999900");
    EXPECT_EQ(get(b, "STR112", 9999), moxe::text::cp949("행 9999-11"));
    // Reads every occurrence in turn. A lookup whose cost grows with nth would make this loop
    // slow.
    for (int row = 0; row < 10000; ++row) {
        ASSERT_NE(fbgetvals(fb(b), Fldid("STR104"), row), nullptr);
    }
    tpfree(b);
}

// Eight threads share one process. Thread 0 never reads the environment and must get TPEPROTO even
// though the others did. Each other thread makes 50 calls with INT004 = t*1000 + i (thread 3, call
// 7 sends 3007), so a reply crossing over to another thread would be caught. Each ends with its
// own error number at 0.
TEST_F(TmaxCall, ThreadsHaveTheirOwnSessionAndError) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            if (t == 0) {
                // This thread read no environment: its calls fail alone.
                char* b = request("ECHO");
                long len = 0;
                if (tpcall("ECHO", b, 0, &b, &len, 0) == -1 && gettperrno() == TPEPROTO) {
                    ++ok;
                }
                tpfree(b);
                return;
            }
            if (tmaxreadenv(kEnvFile, kLabel) < 0) {
                return;
            }
            int good = 0;
            for (int i = 0; i < 50; ++i) {
                char* b = request("ECHO");
                putInt(b, "INT004", t * 1000 + i);
                long len = 0;
                if (tpcall("ECHO", b, 0, &b, &len, 0) == 0 &&
                    get(b, "INT004") == std::to_string(t * 1000 + i)) {
                    ++good;
                }
                tpfree(b);
            }
            tpend();
            if (good == 50 && gettperrno() == 0) {
                ++ok;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ok.load(), 8);
}

// -------------------------------------------------------------------------------------------
// Hosts that refuse, hang or answer nonsense

// A listener on a free loopback port that hands each accepted connection to `behave`.
class FakeHost {
public:
    // Binds port 0 on loopback. Connections are served one at a time on the listener thread and
    // closed when behave_ returns. The 50 ms poll lets the destructor's stop_ take effect quickly.
    explicit FakeHost(std::function<void(int fd)> behave) : behave_(std::move(behave)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("fake host cannot listen");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    behave_(c);
                    ::close(c);
                }
            }
        });
    }
    ~FakeHost() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    std::function<void(int)> behave_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads the request frame the client sent (header and body); returns its call id.
std::uint32_t readRequest(int fd) {
    char header[moxe::wire::kHeaderBytes];
    if (::recv(fd, header, sizeof header, MSG_WAITALL) != sizeof header) {
        return 0;
    }
    std::uint32_t length;
    std::uint32_t callId;
    std::memcpy(&length, header + 8, 4);
    std::memcpy(&callId, header + 12, 4);
    std::string body(length, '\0');
    ::recv(fd, body.data(), body.size(), MSG_WAITALL);
    return callId;
}

void sendBytes(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// A success reply for callId with one text field, STR101 = "x", which the failover test checks.
std::string replyFrame(std::uint32_t callId) {
    moxe::wire::FieldBuffer fields;
    fields.putText("STR101", "x");
    std::string frame;
    moxe::wire::encodeReply(callId, moxe::wire::ReplyStatus::Success, 0, fields, frame);
    return frame;
}

struct Misbehaviour {
    const char* what;
    std::function<void(int)> behave;
    int err;
};

// The block timeout is set to 1 second, so a host that never answers fails with TPETIME well
// inside the 3-second bound checked below.
TEST(TmaxFaultyHost, EveryFailureIsReportedAndNothingHangs) {
    TempRoot root(false);
    const Misbehaviour cases[] = {
        {"accepts and never answers",
         [](int fd) {
             readRequest(fd);
             std::this_thread::sleep_for(1500ms);
         },
         TPETIME},
        {"closes at once", [](int) {}, TPESYSTEM},
        {"answers garbage",
         [](int fd) {
             readRequest(fd);
             sendBytes(fd, std::string(64, '\x5A'));
         },
         TPESYSTEM},
        {"announces a 2 GiB reply",
         [](int fd) {
             std::string frame = replyFrame(readRequest(fd));
             // Bytes 8 to 11 become 0, 0, 0, 0x80, which the case name reads as a 2 GiB length.
             frame[8] = 0, frame[9] = 0, frame[10] = 0, frame[11] = '\x80';
             sendBytes(fd, frame);
             std::this_thread::sleep_for(300ms);
         },
         TPESYSTEM},
        {"sends half a reply and closes",
         [](int fd) {
             const std::string frame = replyFrame(readRequest(fd));
             // The last 3 bytes are never sent, and returning closes the connection.
             sendBytes(fd, frame.substr(0, frame.size() - 3));
         },
         TPESYSTEM},
        {"answers another call", [](int fd) { sendBytes(fd, replyFrame(readRequest(fd) + 1)); },
         TPESYSTEM},
        {"reply with a field that lies about its length",
         [](int fd) {
             std::string frame = replyFrame(readRequest(fd));
             // Overwrites one byte in the reply body, at an offset past the frame header, so one
             // field's stated length no longer matches the bytes that follow it.
             frame[moxe::wire::kHeaderBytes + 8 + 4 + 4] = '\x7F';
             sendBytes(fd, frame);
         },
         TPESYSTEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost fake(c.behave);
        writeEnv(envFor(fake.port(), "TMAX_BLOCK_TIMEOUT=1\r\n"));
        ASSERT_GE(tmaxreadenv(kEnvFile, kLabel), 0); // a new port: any old connection goes
        char* b = request("ECHO");
        char* const before = b;
        long len = 0;
        const auto started = Clock::now();
        EXPECT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), -1);
        EXPECT_EQ(gettperrno(), c.err);
        EXPECT_LT(Clock::now() - started, 3s);
        // On these failures tpcall leaves the caller's request handle in place.
        EXPECT_EQ(b, before); // the caller keeps its buffer
        tpfree(b);
        tpend();
    }
}

TEST(TmaxFaultyHost, OneConnectionCarriesManyCallsUntilTpend) {
    TempRoot root(false);
    std::atomic<int> accepted{0};
    // One connection is served until the client closes it. accepted counts connections, not calls.
    FakeHost fake([&](int fd) {
        ++accepted;
        for (std::uint32_t id; (id = readRequest(fd)) != 0;) {
            sendBytes(fd, replyFrame(id));
        }
    });
    writeEnv(envFor(fake.port()));
    ASSERT_GE(tmaxreadenv(kEnvFile, kLabel), 0);
    auto call = [] {
        char* b = request("ECHO");
        long len = 0;
        const int rc = tpcall("ECHO", b, 0, &b, &len, TPNOTRAN);
        tpfree(b);
        return rc;
    };
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(call(), 0);
    // Three calls, one accepted connection: the link is kept between calls.
    EXPECT_EQ(accepted.load(), 1);
    tpend(); // closes it: the fake's loop ends and the next call connects anew
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(accepted.load(), 2);
    tpend();
}

TEST(TmaxFaultyHost, RefusedHostFailsAtOnce) {
    TempRoot root(false);
    // Nothing listens on this port, so the connect is refused and the call fails at once.
    writeEnv(envFor(moxe::test::freePort()));
    ASSERT_GE(tmaxreadenv(kEnvFile, kLabel), 0);
    char* b = request("ECHO");
    long len = 0;
    const auto started = Clock::now();
    EXPECT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPESYSTEM);
    EXPECT_LT(Clock::now() - started, 2s);
    tpfree(b);
}

} // namespace

namespace {

// A host that takes the request and dies before it answers: the call fails, and its request
// never reaches the backup; the next call, with the first host gone, does.
TEST(TmaxFailover, ACallThatWasSentIsNeverSentToTheBackup) {
    TempRoot root(false);
    std::atomic<int> backupRequests{0};
    // Counts every request that reaches the backup and answers each one.
    FakeHost backup([&](int fd) {
        while (const std::uint32_t id = readRequest(fd)) {
            ++backupRequests;
            sendBytes(fd, replyFrame(id));
        }
    });
    // Takes the request and returns without a reply, which closes the connection.
    auto first = std::make_unique<FakeHost>([](int fd) { readRequest(fd); });
    writeEnv(envFor(first->port(), "TMAX_BACKUP_PORT=" + std::to_string(backup.port()) + "\r\n"));
    ASSERT_GE(tmaxreadenv(kEnvFile, kLabel), 0);
    char* b = request("ECHO");
    long len = 0;
    EXPECT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), -1);
    EXPECT_EQ(gettperrno(), TPESYSTEM);
    // Destroying the first host closes its listener, so the next call can only reach the backup. A
    // backup count of 1 shows the first request was not sent there.
    first.reset();
    // The failed call left b as the request buffer, so it is sent again unchanged.
    ASSERT_EQ(tpcall("ECHO", b, 0, &b, &len, TPNOTRAN), 0) << tpstrerror(gettperrno());
    EXPECT_EQ(get(b, "STR101"), "x");
    EXPECT_EQ(backupRequests.load(), 1);
    tpfree(b);
    tpend();
}

} // namespace
