// The secure link between the client library and the host: the handshake in each of the
// ways it can go wrong (with the reason the operator reads, within the connect timeout, while
// the host goes on serving a good client), session resumption, and a recording of the bytes
// on the wire that shows no survey data under TLS.
#include "tmax/tmax.h"

#include "cli/pki.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "text/cp949.h"
#include "tmax/connection.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using moxe::test::TempRoot;
using moxe::test::TestHost;
namespace fs = std::filesystem;
namespace pki = moxe::pki;

const char* const kEnv = "C:\\WINDOWS\\system32\\tls.env";

// Two authorities in the root's drive C: "tls" (the host's and the good clients') and "other".
class TlsFiles {
public:
    explicit TlsFiles(const fs::path& root)
        : dir_(root / "drive_c" / "tls"), other_(root / "drive_c" / "other") {
        pki::initAuthority(dir_);
        pki::issue(dir_, "host", pki::Role::Server, {"127.0.0.1"});
        pki::issue(dir_, "desk", pki::Role::Client, {});
        pki::issue(dir_, "old", pki::Role::Client, {},
                   pki::Validity{std::chrono::hours(-48), std::chrono::hours(-24)});
        pki::initAuthority(other_);
        pki::issue(other_, "stranger", pki::Role::Client, {});
    }
    // Flags that make the test host serve TLS requiring client certificates of "tls".
    std::vector<std::string> hostArgs() const {
        // The host presents host.crt and accepts only client certificates signed by the "tls" CA.
        return {"--tls-cert",      (dir_ / "host.crt").string(),
                "--tls-key",       (dir_ / "host.key").string(),
                "--tls-client-ca", (dir_ / "ca.crt").string()};
    }
    // The settings default to "desk", giving paths to the CA, the client certificate and the
    // client key, all under the "tls" directory.
    moxe::tmax::TlsSettings settings(const char* client = "desk") const {
        return {(dir_ / "ca.crt").string(), (dir_ / (std::string(client) + ".crt")).string(),
                (dir_ / (std::string(client) + ".key")).string()};
    }

private:
    fs::path dir_;
    fs::path other_;
};

// A label of the environment file: host and port, and the TLS lines given.
std::string label(const std::string& name, const std::string& host, int port,
                  const std::string& tlsLines) {
    // Lines end in CRLF. The 2-second connect timeout is the bound the handshake test holds every
    // failing label to.
    return "[" + name + "]\r\nTMAX_HOST_ADDR=" + host +
           "\r\nTMAX_HOST_PORT=" + std::to_string(port) +
           "\r\nTMAX_CONNECT_TIMEOUT=2\r\nTMAX_BLOCK_TIMEOUT=5\r\n" + tlsLines;
}

// ca picks which authority's CA the client trusts. An empty client gives only the CA line, which
// the NOCERT label uses. Only "stranger" has its files under "other". For example,
// tlsLines("other", "desk") trusts the wrong CA but presents desk's certificate.
std::string tlsLines(const std::string& ca, const std::string& client) {
    std::string s = "TMAX_TLS_CA=C:\\" + ca + "\\ca.crt\r\n";
    if (!client.empty()) {
        const std::string dir = client == "stranger" ? "other" : "tls";
        s += "TMAX_TLS_CERT=C:\\" + dir + "\\" + client + ".crt\r\nTMAX_TLS_KEY=C:\\" + dir + "\\" +
             client + ".key\r\n";
    }
    return s;
}

// One ECHO call under `labelName` of the test's environment file: tpcall's result, and the
// error number and the sentence tpstrerror gives for it.
struct CallResult {
    // -2 marks a tmaxreadenv failure, so it cannot be mistaken for tpcall's -1.
    int rc = 0;
    int err = 0;
    std::string text;
    // STR001 of the reply, filled in only when tpcall returned 0.
    std::string echoed;
    // The time from before tmaxreadenv to after tpend, so connect and handshake are included.
    Clock::duration took{};
};

// Reads the label afresh and ends with tpend, so every call opens and handshakes a new link under
// that label's settings. A non-empty secret goes into STR001 and should come back in echoed.
CallResult echo(const char* labelName, const std::string& secret = "") {
    CallResult r;
    const auto started = Clock::now();
    if (tmaxreadenv(kEnv, labelName) < 0) {
        r.rc = -2;
        r.err = gettperrno();
        return r;
    }
    char* b = tpalloc("FIELD", nullptr, 1024);
    EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("INF002"), "7059", 0), 0);
    // The second INF002 value is sent as CP949 bytes, as the host's requests carry it.
    const std::string name = moxe::text::cp949("가나다");
    EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("INF002"), name.c_str(), 0), 0);
    EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("INF002"), "DELM", 0), 0);
    EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("INF003"), "ECHO", 0), 0);
    EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("INF001"), "S01", 0), 0);
    if (!secret.empty()) {
        EXPECT_GE(fbput(reinterpret_cast<FBUF*>(b), Fldid("STR001"), secret.c_str(), 0), 0);
    }
    long len = 0;
    // On success b is replaced by the reply buffer, and that is the buffer freed below.
    r.rc = tpcall("ECHO", b, 0, &b, &len, TPNOTRAN);
    r.err = r.rc < 0 ? gettperrno() : 0;
    r.text = r.rc < 0 ? tpstrerror(r.err) : "";
    if (r.rc == 0) {
        const char* v = fbgetvals(reinterpret_cast<FBUF*>(b), Fldid("STR001"), 0);
        r.echoed = v != nullptr ? v : "";
    }
    tpfree(b);
    // Closing the link here means the next echo, even with the same label, handshakes again.
    tpend();
    r.took = Clock::now() - started;
    return r;
}

TEST(TlsLink, HandshakeTableWhileTheHostServesAGoodClient) {
    TempRoot root;
    TlsFiles files(root.path());
    TestHost secure({}, files.hostArgs());
    TestHost plain;
    // Every label except TLSTOPLAIN and HALF points at the TLS host's port.
    const int s = secure.port();
    std::string env;
    env += label("GOOD", "127.0.0.1", s, tlsLines("tls", "desk"));
    env += label("WRONGCA", "127.0.0.1", s, tlsLines("other", "desk"));
    env += label("STRANGER", "127.0.0.1", s, tlsLines("tls", "stranger"));
    env += label("NOCERT", "127.0.0.1", s, tlsLines("tls", ""));
    env += label("EXPIRED", "127.0.0.1", s, tlsLines("tls", "old"));
    env += label("OTHERHOST", "localhost", s, tlsLines("tls", "desk"));
    // No TLS lines at all, aimed at the port that speaks TLS.
    env += label("PLAINTOTLS", "127.0.0.1", s, "");
    // Full TLS settings, aimed at the plain host.
    env += label("TLSTOPLAIN", "127.0.0.1", plain.port(), tlsLines("tls", "desk"));
    // A certificate line without key or CA. tmaxreadenv refuses it with TPEINVAL, so echo returns
    // -2 and nothing is contacted on port 1.
    env += "[HALF]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=1\r\nTMAX_TLS_CERT=C:\\tls\\desk."
           "crt\r\n";
    moxe::test::writeFile(root.path() / "drive_c" / "WINDOWS" / "system32" / "tls.env", env);

    // A good client calls all the while, on a thread (and so a library state) of its own.
    std::atomic<bool> done{false};
    // The good thread counts each of its calls in one of these two counters; the test expects no
    // failures.
    std::atomic<int> goodCalls{0};
    std::atomic<int> goodFailures{0};
    // The good thread keeps calling until done is set or 30 seconds pass. Its library state is its
    // own, so the labels the main thread reads do not change its link.
    std::thread good([&] {
        const auto until = Clock::now() + 30s;
        while (!done && Clock::now() < until) {
            (echo("GOOD").rc == 0 ? goodCalls : goodFailures)++;
        }
    });

    struct Case {
        const char* label;
        int rc;
        int err;
        const char* reason; // in tpstrerror's sentence
    };
    // reason must occur in tpstrerror's sentence. The empty reason is found at position 0, so it
    // always matches.
    const Case cases[] = {
        {"GOOD", 0, 0, ""},
        {"WRONGCA", -1, TPESYSTEM, "the server's certificate is not signed by TMAX_TLS_CA"},
        {"STRANGER", -1, TPESYSTEM, "it is not signed by the monitor's client CA"},
        {"NOCERT", -1, TPESYSTEM, "the monitor requires a client certificate"},
        {"EXPIRED", -1, TPESYSTEM, "(TMAX_TLS_CERT): it has expired"},
        {"OTHERHOST", -1, TPESYSTEM, "not made out for localhost"},
        {"PLAINTOTLS", -1, TPESYSTEM, "this label needs TMAX_TLS_CA"},
        {"TLSTOPLAIN", -1, TPESYSTEM, "the monitor on this port does not use TLS"},
        {"HALF", -2, TPEINVAL, ""},
    };
    for (const Case& c : cases) {
        const CallResult r = echo(c.label);
        EXPECT_EQ(r.rc, c.rc) << c.label << ": " << r.text;
        EXPECT_EQ(r.err, c.err) << c.label;
        EXPECT_NE(r.text.find(c.reason), std::string::npos) << c.label << ": " << r.text;
        // Every failure, including a refused handshake, must come back within the 2-second connect
        // timeout.
        EXPECT_LT(r.took, 2s) << c.label << ": waited past the connect timeout";
        // For link failures, tplinkerror gives the detail, and tpstrerror's sentence must contain
        // that same text.
        if (c.rc == -1) {
            ASSERT_NE(tplinkerror(), nullptr) << c.label;
            EXPECT_NE(std::string(tpstrerror(r.err)).find(tplinkerror()), std::string::npos);
        }
    }
    // The plain sentence stays plain for other numbers and after a success.
    EXPECT_STREQ(tpstrerror(TPETIME), "timed out waiting for the monitor");
    // A successful call clears the link error, so tplinkerror goes back to nullptr.
    EXPECT_EQ(echo("GOOD").rc, 0);
    EXPECT_EQ(tplinkerror(), nullptr);

    // Stop the good client before its counters are read.
    done = true;
    good.join();
    EXPECT_GT(goodCalls.load(), 0);
    EXPECT_EQ(goodFailures.load(), 0);

    // Each refused handshake is one line of the host's log, with its reason.
    EXPECT_EQ(secure.stop(), 0);
    // Read only after stop() so the host is no longer writing to its log.
    const std::string log = moxe::test::readFile(secure.logPath());
    EXPECT_NE(log.find("peer did not return a certificate"), std::string::npos) << log;
    EXPECT_NE(log.find("client certificate refused: certificate has expired"), std::string::npos)
        << log;
    // The good client's certificate subject appears in the log along with the refusals.
    EXPECT_NE(log.find("cert=CN=desk,O=moxe"), std::string::npos) << log;
}

// A call on `c` (an empty request, which the host answers with a failure): the reply is what
// brings the link's new session ticket along.
bool roundTrip(moxe::tmax::Connection& c) {
    // Sends an empty request with call id 1 and waits only for the reply header. This round trip
    // comes before closing because the reply is what brings the session ticket that the next open
    // resumes.
    std::string out;
    moxe::wire::encodeRequest(1, TPNOTRAN, "ECHO", moxe::wire::FieldBuffer{}, out);
    const auto deadline = Clock::now() + 2s;
    return c.sendAll(out, deadline) == 0 && c.receive(moxe::wire::kHeaderBytes, deadline) == 0;
}

TEST(TlsLink, ResumesTheSessionOfAnEarlierConnection) {
    TempRoot root;
    TlsFiles files(root.path());
    TestHost secure({}, files.hostArgs());
    moxe::tmax::Connection c;
    // The first open does a full handshake, so the link is secure but not resumed.
    ASSERT_EQ(c.open("127.0.0.1", secure.port(), 2s, files.settings()), 0) << c.failure();
    EXPECT_TRUE(c.secure());
    EXPECT_FALSE(c.resumed());
    EXPECT_TRUE(roundTrip(c));
    c.close();
    // Each of the three reopens resumes the session taken from the connection before it.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.open("127.0.0.1", secure.port(), 2s, files.settings()), 0) << c.failure();
        EXPECT_TRUE(c.resumed()) << i;
        EXPECT_TRUE(roundTrip(c)) << i;
        c.close();
    }
    // Another client identity never takes over this one's session.
    ASSERT_EQ(c.open("127.0.0.1", secure.port(), 2s, files.settings("old")), TPESYSTEM);
    EXPECT_NE(c.failure().find("expired"), std::string::npos) << c.failure();
}

// A relay between client and host that keeps every byte that passes, both ways.
class RecordingRelay {
public:
    // Binds port 0 on loopback and learns the chosen port with getsockname before the relay thread
    // starts, so port() is valid as soon as construction ends.
    explicit RecordingRelay(int target) : target_(target) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("relay cannot listen");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ ends run within one 50 ms poll, so the join does not wait long.
    ~RecordingRelay() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Returns a copy taken under the lock, since the relay thread may still be appending.
    std::string recording() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    // One connection at a time (the client connects per call), for at most 30 seconds.
    void run() {
        // The 30-second cap also bounds the thread if a connection never ends.
        const auto until = Clock::now() + 30s;
        while (!stop_ && Clock::now() < until) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            // Each accepted client gets its own new connection to the target. If that connect
            // fails, both sockets are closed and the relay waits for the next client.
            const int host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(target_));
            if (::connect(host, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                pump(client, host, until);
            }
            ::close(host);
            ::close(client);
        }
    }
    // Copies bytes in both directions. p[1 - i] is the opposite side of p[i]. Every chunk is
    // recorded before it is forwarded, and the pump ends on end of file, a receive error, or a
    // short send.
    void pump(int client, int host, Clock::time_point until) {
        pollfd p[2] = {{client, POLLIN, 0}, {host, POLLIN, 0}};
        char buf[16384];
        while (!stop_ && Clock::now() < until) {
            if (::poll(p, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (p[i].revents == 0) {
                    continue;
                }
                // 0 means that side closed. Returning lets run close both sockets, which passes
                // the close on to the other side.
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    bytes_.append(buf, static_cast<std::size_t>(n));
                }
                if (::send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    return;
                }
            }
        }
    }

    int target_;
    int listener_ = -1;
    int port_ = 0;
    // Read by the relay thread and set by the destructor on another thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string bytes_;
};

// One relay per host, each recording its own traffic, with the same secret sent over both.
TEST(TlsLink, ARecordingOfTheLinkShowsNoSurveyDataUnderTls) {
    TempRoot root;
    TlsFiles files(root.path());
    TestHost secure({}, files.hostArgs());
    TestHost plain;
    RecordingRelay toSecure(secure.port());
    RecordingRelay toPlain(plain.port());
    moxe::test::writeFile(root.path() / "drive_c" / "WINDOWS" / "system32" / "tls.env",
                          label("SECURE", "127.0.0.1", toSecure.port(), tlsLines("tls", "desk")) +
                              label("PLAIN", "127.0.0.1", toPlain.port(), ""));
    const std::string secret = moxe::text::cp949("휴대폰 분실 응답 비밀");
    // Both calls must echo the secret, which shows the relays forward traffic faithfully in both
    // directions.
    for (const char* l : {"SECURE", "PLAIN"}) {
        const CallResult r = echo(l, secret);
        ASSERT_EQ(r.rc, 0) << l << ": " << r.text;
        EXPECT_EQ(r.echoed, secret) << l;
    }
    const std::vector<std::string> surveyData = {"7059", moxe::text::cp949("가나다"), "DELM",
                                                 secret};
    const std::string plainBytes = toPlain.recording();
    const std::string secureBytes = toSecure.recording();
    // More than 500 bytes shows the handshake and the call did pass this relay, so the absence
    // checks below are not vacuous.
    ASSERT_GT(secureBytes.size(), 500u); // the handshake and the call did pass the relay
    // Each header value and the secret must appear in the plain recording and in none of the TLS
    // one.
    for (const std::string& s : surveyData) {
        EXPECT_NE(plainBytes.find(s), std::string::npos) << "the recording misses plain data";
        EXPECT_EQ(secureBytes.find(s), std::string::npos) << "survey data in clear over TLS";
    }
}

} // namespace
