// The access log's line, and the host's files under a permissive umask: the log (and every
// file its rotation makes), the clients' environment file and the SQLite database with its
// WAL files are readable by their owner only, or by the group too where the configuration
// says so; the log rotates at its configured size.
#include "monitor/access_log.h"
#include "platform/root.h"
#include "raw_client.h"
#include "store/db.h"
#include "support/temp_root.h"
#include "testhost_process.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace moxe::monitor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned modeOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        ADD_FAILURE() << "missing: " << file;
        return 0;
    }
    return st.st_mode & 0777;
}

// Sets the umask for the life of the object (children inherit it).
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(MonitorFiles, LogAndEnvironmentFileArePrivateAndTheLogRotates) {
    const Umask umask(022);
    struct Case {
        const char* what;
        const char* monitor;
        unsigned mode;
    };
    const Case cases[] = {
        {"owner only", "", 0600},
        {"group configured", "GroupRead=1\r\n", 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRoot root(false);
        const fs::path var = platform::systemRoot() / "var";
        test::TestHost host(std::string("[Monitor]\r\nLogBytes=65536\r\nLogFiles=2\r\n") +
                            c.monitor);
        // About 200 bytes a line: 1,500 calls fill more than three files of 64 KiB.
        test::Raw client(host.port());
        const std::string call = test::frame("ECHO");
        for (int i = 0; i < 1500; ++i) {
            client.send(call);
            ASSERT_TRUE(client.reply());
        }
        EXPECT_EQ(host.stop(), 0);
        EXPECT_EQ(modeOf(host.logPath()), c.mode);
        EXPECT_EQ(modeOf(var / "monitor.1.log"), c.mode);
        EXPECT_EQ(modeOf(var / "monitor.2.log"), c.mode);
        EXPECT_FALSE(fs::exists(var / "monitor.3.log"));
        for (const char* name : {"monitor.log", "monitor.1.log", "monitor.2.log"}) {
            EXPECT_LE(fs::file_size(var / name), 65536u) << name;
        }
        EXPECT_EQ(modeOf(platform::systemRoot() / "drive_c/WINDOWS/system32/tmax.env"), c.mode);
    }
}

TEST(MonitorFiles, ANewSqliteDatabaseAndItsWalFilesArePrivate) {
    const Umask umask(022);
    test::TempRoot root(false);
    const fs::path db = root.path() / "var" / "private.db";
    fs::create_directories(db.parent_path());
    auto connection = store::Connection::open("sqlite:" + db.string(), store::OpenMode::create);
    connection->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1)");
    EXPECT_EQ(modeOf(db), 0600u);
    EXPECT_EQ(modeOf(db.string() + "-wal"), 0600u);
    EXPECT_EQ(modeOf(db.string() + "-shm"), 0600u);
}

TEST(MonitorAccessLog, EachFieldIsOneWordAndEachCallOneLine) {
    test::TempRoot root(false);
    const fs::path file = root.path() / "var" / "fields.log";
    {
        AccessLog log(file.string());
        const std::string user = "70 59\n", subject = text::cp949("가나") + "\x01";
        log.call({"10.0.0.1:5", user, "MOXET250Q", "S01", subject, "FAIL",
                  std::chrono::microseconds(12), "database said:\nno", ""});
        log.call({"", "", "ECHO", "", "", "OK", std::chrono::microseconds(3), "", ""});
    }
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find(" call peer=10.0.0.1:5 user=70_59? service=MOXET250Q function=S01 "
                        "subject=가나? result=FAIL time=12us (database said:?no)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" call peer=- user=- service=ECHO function=- subject=- result=OK "
                        "time=3us\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace moxe::monitor
