// store-bench: the survey database under load, on SQLite and (with --pg) PostgreSQL.
//   store-bench [--pg URL] [--large] [--calls N] [--clients N] [--seconds S] [--dir DIR]
//
// For surveys of 10,000 and 1,000,000 responses (and 10,000,000 with --large) it
//  - imports each from CSV files through the real import (checks, one transaction, summary
//    kept current) and prints response rows per second and the peak memory;
//  - times MOXET250Q through the client library against a real moxe-monitor, next to the
//    plain GROUP BY over the responses (with a covering index) on the same database, and
//    prints the ratio of the two;
// then runs MOXET110P from many concurrent clients and prints calls per second.
// Run by hand (minutes with --large); never under ctest.
#include "platform/root.h"
#include "store/csv_import.h"
#include "store/queries.h"
#include "store/schema.h"
#include "text/cp949.h"
#include "tmax/tmax.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so the monitor inherits this process's environment, including the
// MOXE_ROOT that runEngine sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace moxe;
using Clock = std::chrono::steady_clock;

// The env file every client session reads with tmaxreadenv; runEngine creates its system32 folder
// under each root.
const char* const kEnvFile = "C:\\WINDOWS\\system32\\tmax.env";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Picks index floor(p × n), clamped to the last element. Example: 500 values at p 0.99 give index
// 495, and at p 0.5 give 250. An empty vector gives 0. The vector is taken by value, so the
// caller's order is kept.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// ru_maxrss is in kilobytes on Linux, hence the /1024. It is the whole process's peak so far, so
// later imports report at least the earlier figure.
long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

struct BenchSurvey {
    std::int64_t responses;
    std::string workDate;
};

// Five questions of five answers; every respondent answers all five; ages 5..104.
void writeCsv(const fs::path& dir, const BenchSurvey& s) {
    fs::create_directories(dir);
    std::ofstream sv(dir / "surveys.csv");
    sv << "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
          "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
       << s.workDate << ",1,성능 측정 설문 " << s.responses << ",1,10,90,01,01,01,Y,N,1,"
       << s.workDate << "," << s.workDate << ",Y\n";
    std::ofstream op(dir / "operators.csv");
    op << "user_id,name,org_code\n7059,가나다,DELM\n";
    std::ofstream q(dir / "questions.csv");
    std::ofstream a(dir / "answers.csv");
    q << "work_date,work_seq,question_no,question_text\n";
    a << "work_date,work_seq,question_no,answer_no,answer_text\n";
    for (int i = 1; i <= 5; ++i) {
        q << s.workDate << ",1," << i << ",문항 " << i << "\n";
        for (int j = 1; j <= 5; ++j)
            a << s.workDate << ",1," << i << "," << j << ",답변 " << j << "\n";
    }
    std::ofstream p(dir / "respondents.csv");
    std::ofstream r(dir / "responses.csv");
    p << "work_date,work_seq,respondent_id,age\n";
    r << "work_date,work_seq,respondent_id,question_no,answer_no\n";
    // Rounds up: 10,000 responses give 2,000 respondents. When the count is not a multiple of 5,
    // `left` stops the last respondent early.
    const std::int64_t respondents = (s.responses + 4) / 5;
    // A fixed seed for the xorshift steps below, so every run writes identical files.
    std::uint64_t x = 88172645463325252ull;
    std::int64_t left = s.responses;
    char id[32];
    for (std::int64_t i = 1; i <= respondents; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::snprintf(id, sizeof id, "P%09lld", static_cast<long long>(i));
        p << s.workDate << ",1," << id << "," << 5 + x % 100 << "\n";
        for (int k = 1; k <= 5 && left > 0; ++k, --left)
            r << s.workDate << ",1," << id << "," << k << "," << 1 + (x >> (8 * k)) % 5 << "\n";
    }
}

// moxe-monitor over `url` in `root`, stopped by the destructor.
class Monitor {
public:
    // Spawns the monitor with its stdout on a pipe, then reads its first line. The constructor
    // returns only if that line contains "listening on"; otherwise it throws.
    Monitor(const fs::path& exe, const fs::path& root, const std::string& url, int threads) {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // In the child, stdout becomes the pipe's write end, and the read end is closed.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::string log = (root / "var" / "monitor.log").string();
        std::vector<std::string> args = {
            exe.string(),  "--db",  url, "--port", "0", "--threads", std::to_string(threads),
            "--write-env", "--log", log};
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + exe.string());
        posix_spawn_file_actions_destroy(&fa);
        // Closing the parent's write end lets fgets see EOF if the monitor exits without printing.
        close(fds[1]);
        FILE* f = fdopen(fds[0], "r");
        char line[256] = "";
        if (!fgets(line, sizeof line, f) ||
            std::string(line).find("listening on") == std::string::npos)
            throw std::runtime_error("moxe-monitor did not start; see " + log);
        fclose(f);
    }
    ~Monitor() {
        // SIGTERM followed by waitpid, so the monitor is gone before its root is reused or
        // removed.
        kill(pid_, SIGTERM);
        int st;
        waitpid(pid_, &st, 0);
    }

private:
    pid_t pid_ = -1;
};

int put(char* b, const char* name, const char* value) {
    return fbput(reinterpret_cast<FBUF*>(b), Fldid(name), value, 0);
}

// One call of `service` for survey (workDate, 1); returns its seconds, or -1 on failure.
double call(const char* service, const char* function, const std::string& workDate) {
    // Encoded once and kept for every call on every thread.
    static const std::string name = text::cp949("가나다");
    char* b = tpalloc("FIELD", nullptr, 1024);
    put(b, "INF002", "7059");
    put(b, "INF002", name.c_str());
    put(b, "INF002", "DELM");
    put(b, "INF003", service);
    put(b, "INF001", function);
    put(b, "STR001", workDate.c_str());
    std::int32_t seq = 1;
    // A refused put shows as the call's failure below.
    (void)fbput(reinterpret_cast<FBUF*>(b), Fldid("INT002"), reinterpret_cast<const char*>(&seq),
                0);
    long len = 0;
    auto t0 = Clock::now();
    // Only tpcall is timed; allocating and filling the buffer are not.
    int rc = tpcall(service, b, 0, &b, &len, TPNOTRAN);
    double t = seconds(Clock::now() - t0);
    tpfree(b);
    // The buffer is freed on both outcomes; a negative rc becomes -1.
    return rc < 0 ? -1 : t;
}

struct Options {
    std::string pg;
    bool large = false;
    int calls = 500;
    int clients = 32;
    double seconds = 5;
    int hostThreads = 0;
    std::string dir;
    std::string monitor;
};

// Runs three phases for one engine. First it imports every survey into a freshly created schema.
// Then it times MOXET250Q through a spawned monitor against the direct statistics query. Last it
// loads MOXET110P from concurrent clients. The import connection is closed when its block ends,
// before the monitor starts.
void runEngine(const Options& o, const std::string& engineName, const std::string& url,
               const fs::path& work) {
    std::vector<BenchSurvey> surveys = {{10000, "20250101"}, {1000000, "20250102"}};
    if (o.large)
        surveys.push_back({10000000, "20250103"});

    std::printf("\n== %s ==\n", engineName.c_str());
    {
        auto db = store::Connection::open(url, store::OpenMode::create);
        store::createSchema(*db);
        std::printf("%-12s %14s %12s %14s %10s\n", "import", "responses", "seconds", "responses/s",
                    "peak MB");
        for (const BenchSurvey& s : surveys) {
            fs::path dir = work / ("csv-" + s.workDate);
            // CSV files are written only when missing, so a kept --dir reuses them across runs.
            if (!fs::exists(dir / "responses.csv"))
                writeCsv(dir, s);
            auto t0 = Clock::now();
            store::ImportReport r = store::importDirectory(*db, dir);
            double t = seconds(Clock::now() - t0);
            if (!r.ok)
                throw std::runtime_error("import refused: " + r.issues.front().reason);
            std::printf("%-12s %14lld %12.2f %14.0f %10ld\n", s.workDate.c_str(),
                        static_cast<long long>(r.counts.responses), t,
                        static_cast<double>(r.counts.responses) / t, peakRssMb());
        }
        // The peer of the summary: the plain GROUP BY, given the best index it can use.
        auto t0 = Clock::now();
        db->exec("CREATE INDEX IF NOT EXISTS responses_cover ON responses"
                 " (survey_id, question_no, answer_no, respondent_id)");
        // Each engine gets its own statistics command, so the planner has figures before the timed
        // queries.
        db->exec(db->engine() == store::Engine::sqlite ? "ANALYZE" : "VACUUM ANALYZE");
        std::printf("covering index and statistics: %.1f s\n", seconds(Clock::now() - t0));
    }

    // A separate root per engine, so each monitor writes its env file into its own tree.
    fs::path root = work / ("root-" + engineName);
    fs::create_directories(root / "var");
    fs::create_directories(root / "drive_c" / "WINDOWS" / "system32");
    setenv("MOXE_ROOT", root.c_str(), 1); // for the monitor
    platform::setSystemRoot(root);        // for this process's client library
    // A worker waits for the database server during each PostgreSQL call, so a host on it
    // needs more workers than cores to keep the cores busy; both engines get the same count.
    const int threads = o.hostThreads > 0
                            ? o.hostThreads
                            : 4 * static_cast<int>(std::thread::hardware_concurrency());
    Monitor monitor(o.monitor, root, url, threads);
    if (tmaxreadenv(kEnvFile, "DELM_MOXEPRJ") < 0)
        throw std::runtime_error("tmaxreadenv failed");

    auto db = store::Connection::open(url);
    std::printf("\n%-10s %10s %12s %12s %14s %10s\n", "MOXET250Q", "responses", "p50 ms", "p99 ms",
                "GROUP BY ms", "ratio");
    for (const BenchSurvey& s : surveys) {
        std::vector<double> lat;
        // Starting at -20 gives 20 untimed warm-up calls before o.calls timed ones.
        for (int i = -20; i < o.calls; ++i) {
            double t = call("MOXET250Q", "S01", s.workDate);
            if (t < 0)
                throw std::runtime_error("MOXET250Q failed");
            if (i >= 0)
                lat.push_back(t);
        }
        auto id = store::surveyId(*db, s.workDate, 1);
        std::vector<double> plain;
        // Fewer repetitions for larger surveys: 3 at 10,000,000, 5 at 1,000,000, and 50 otherwise.
        int runs = s.responses >= 10000000 ? 3 : s.responses >= 1000000 ? 5 : 50;
        for (int i = 0; i < runs; ++i) {
            auto t0 = Clock::now();
            store::SurveyStatistics st = store::surveyStatisticsFromResponses(*db, *id);
            plain.push_back(seconds(Clock::now() - t0));
            // A zero in entry 9 of the result aborts the run as an empty result.
            if (st.respondents[9] == 0)
                throw std::runtime_error("the plain GROUP BY found nothing");
        }
        double p50 = percentile(lat, 0.5), groupBy = percentile(plain, 0.5);
        // The ratio is the median of the plain query over the median call; for example, 12 ms
        // against 0.4 ms prints 30x.
        std::printf("%-10s %10lld %12.3f %12.3f %14.1f %9.0fx\n", s.workDate.c_str(),
                    static_cast<long long>(s.responses), p50 * 1e3, percentile(lat, 0.99) * 1e3,
                    groupBy * 1e3, groupBy / p50);
    }
    // Ends this thread's client session before the load threads open their own.
    tpend();

    // MOXET110P from many clients at once, each with its own connection.
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(o.clients));
    std::atomic<long> failures{0};
    std::vector<std::thread> clients;
    // One deadline shared by all threads, fixed before any of them starts.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(o.seconds));
    // Taken before the threads are created, so their start-up counts in elapsed.
    auto t0 = Clock::now();
    for (int c = 0; c < o.clients; ++c)
        clients.emplace_back([&, c] {
            // Each thread opens its own session. If that fails, it counts one failure and the
            // thread makes no calls.
            if (tmaxreadenv(kEnvFile, "DELM_MOXEPRJ") < 0) {
                ++failures;
                return;
            }
            while (Clock::now() < end) {
                double t = call("MOXET110P", "S02", surveys[0].workDate);
                if (t < 0)
                    ++failures;
                else
                    lat[static_cast<std::size_t>(c)].push_back(t);
            }
            tpend();
        });
    for (auto& t : clients)
        t.join();
    double elapsed = seconds(Clock::now() - t0);
    std::vector<double> all;
    for (auto& v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::printf("\nMOXET110P  %d clients, host %d threads: %.0f calls/s, p50 %.3f ms, p99 %.3f ms,"
                " %ld failed\n",
                o.clients, threads, static_cast<double>(all.size()) / elapsed,
                percentile(all, 0.5) * 1e3, percentile(all, 0.99) * 1e3, failures.load());
}

std::string withDatabase(const std::string& server, const std::string& name) {
    std::size_t slash = server.find('/', server.find("://") + 3);
    std::size_t query = server.find('?');
    return server.substr(0, slash == std::string::npos ? query : slash) + "/" + name +
           (query == std::string::npos ? "" : server.substr(query));
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"store-bench: imports, MOXET250Q against the plain GROUP BY, MOXET110P load"};
    app.add_option("--pg", o.pg, "a PostgreSQL server URL (default: $MOXE_TEST_PG, else skipped)");
    app.add_flag("--large", o.large, "add the survey of 10,000,000 responses");
    app.add_option("--calls", o.calls, "MOXET250Q calls per survey");
    app.add_option("--clients", o.clients, "concurrent MOXET110P clients");
    app.add_option("--seconds", o.seconds, "seconds of MOXET110P load");
    app.add_option("--host-threads", o.hostThreads, "worker threads of the host (0: 4 x cores)");
    app.add_option("--dir", o.dir, "work folder (kept; CSV files are reused)");
    o.monitor = MOXE_MONITOR_EXE;
    app.add_option("--monitor", o.monitor, "moxe-monitor to run (default: the one built with it)");
    CLI11_PARSE(app, argc, argv);
    // An explicit --pg wins over the environment variable.
    if (o.pg.empty() && std::getenv("MOXE_TEST_PG"))
        o.pg = std::getenv("MOXE_TEST_PG");

    // Without --dir, a per-process folder under the temp directory is used and deleted at the end;
    // a given --dir is kept.
    bool temporary = o.dir.empty();
    fs::path work = temporary
                        ? fs::temp_directory_path() / ("store-bench-" + std::to_string(getpid()))
                        : fs::path(o.dir);
    fs::create_directories(work);
    int rc = 0;
    try {
        // Removes the old SQLite database and its WAL and shared-memory files so the create starts
        // empty; the CSV folders stay.
        fs::remove(work / "bench.db");
        fs::remove(work / "bench.db-wal");
        fs::remove(work / "bench.db-shm");
        runEngine(o, "SQLite", "sqlite:" + (work / "bench.db").string(), work);
        if (!o.pg.empty()) {
            const std::string name = "moxe_bench_" + std::to_string(getpid());
            auto server = store::Connection::open(o.pg);
            // A database per run, named by process id. It is dropped with FORCE whether runEngine
            // returns or throws.
            server->exec("CREATE DATABASE " + name);
            try {
                runEngine(o, "PostgreSQL", withDatabase(o.pg, name), work);
            } catch (...) {
                server->exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
                throw;
            }
            server->exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } else {
            std::printf("\nPostgreSQL skipped (no --pg and no MOXE_TEST_PG)\n");
        }
    } catch (const std::exception& e) {
        // Any exception gives exit status 1; the temporary folder is still removed afterwards.
        std::fprintf(stderr, "store-bench: %s\n", e.what());
        rc = 1;
    }
    if (temporary)
        fs::remove_all(work);
    return rc;
}
