// web-bench: moxe-web end to end against a real moxe-monitor, on loopback.
//   web-bench [--dir DIR] [--responses N] [--calls N] [--clients N] [--seconds S]
//
// Builds (once; kept in DIR) a root whose SQLite database holds one survey of N responses
// (default 10,000,000) through the real import, starts moxe-monitor and moxe-web on free
// ports, logs in, and then measures the statistics request of that survey:
//  - one client, keep-alive: GET /api/surveys/D/1/statistics (HTTP -> service -> JSON), p50
//    and p99, next to the same service called in the same run through the C API (tpcall on a
//    kept connection) and through the standard call sequence (what moxe-web runs per request),
//    with the ratios, and the HTTP floor (GET /api/session: no service call);
//  - `--clients` concurrent clients (default 32), each keep-alive, for `--seconds`: requests
//    per second, p50, p99, failures.
// Run by hand (the first run imports for a minute or two); never under ctest.
#include "cli/stat_services.h"
#include "platform/root.h"
#include "store/csv_import.h"
#include "store/passwords.h"
#include "store/schema.h"
#include "text/cp949.h"
#include "tmax/tmax.h"
#include "txclient/operator_identity.h"
#include "web/statistics_json.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared for posix_spawn in Child, so each started program inherits this process's environment,
// including the MOXE_ROOT that main sets before starting them.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace moxe;
using Clock = std::chrono::steady_clock;
// Work date of the only survey (sequence 1). It is written into every CSV row and reused in the C
// API buffer, the standard call sequence and the statistics URL, so all paths query the same
// survey.
const char* const kWorkDate = "20250105";
// Set as operator 7059's password hash after the import, and sent in clear by loginCookie.
const char* const kPassword = "bench password";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the vector by value so sorting leaves the caller's data untouched. The index is p·n
// clamped to n−1: with 2000 values, p=0.5 picks index 1000 and p=0.99 picks index 1980. An empty
// vector yields 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Ten questions of five answers; every respondent answers all ten; ages 5..104.
void writeCsv(const fs::path& dir, std::int64_t responses) {
    // The operator row supplies the user id, name and org code that capiCall sends, and the one
    // survey row has work_seq 1.
    fs::create_directories(dir);
    std::ofstream(dir / "operators.csv") << "user_id,name,org_code\n7059,가나다,DELM\n";
    std::ofstream(dir / "surveys.csv")
        << "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
           "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
        << kWorkDate << ",1,성능 측정 설문,1,10,90,01,01,01,Y,N,1," << kWorkDate << "," << kWorkDate
        << ",Y\n";
    std::ofstream q(dir / "questions.csv"), a(dir / "answers.csv");
    q << "work_date,work_seq,question_no,question_text\n";
    a << "work_date,work_seq,question_no,answer_no,answer_text\n";
    // Ten questions, each with answers 1..5.
    for (int i = 1; i <= 10; ++i) {
        q << kWorkDate << ",1," << i << ",분실폰 서비스 문항 " << i << "\n";
        for (int j = 1; j <= 5; ++j)
            a << kWorkDate << ",1," << i << "," << j << ",답변 " << j << "\n";
    }
    std::ofstream p(dir / "respondents.csv"), r(dir / "responses.csv");
    p << "work_date,work_seq,respondent_id,age\n";
    r << "work_date,work_seq,respondent_id,question_no,answer_no\n";
    // Seed of a xorshift generator, advanced once per respondent. A fixed seed keeps the data the
    // same from run to run.
    std::uint64_t x = 88172645463325252ull;
    std::int64_t left = responses;
    char id[32];
    // The loop runs until `left` responses are written, with up to ten per respondent. 10,000,000
    // responses give respondents P000000001..P001000000. If the count is not a multiple of ten,
    // the last respondent gets only the remainder, so 25 gives three respondents with 10, 10 and 5
    // answers.
    for (std::int64_t i = 1; left > 0; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::snprintf(id, sizeof id, "P%09lld", static_cast<long long>(i));
        // x % 100 is 0..99, so ages run from 5 to 104.
        p << kWorkDate << ",1," << id << "," << 5 + x % 100 << "\n";
        for (int k = 1; k <= 10 && left > 0; ++k, --left)
            r << kWorkDate << ",1," << id << "," << k << "," << 1 + (x >> (6 * k)) % 5 << "\n";
    }
}

// A program of the bench, stopped by the destructor; `url` is what follows "listening on ".
class Child {
public:
    // The child's stdout goes into a pipe whose first line must hold "listening on ". stderr goes
    // to `log`, created or truncated with mode 0600. Any failure throws, and the message names the
    // log to read.
    Child(const fs::path& exe, std::vector<std::string> args, const fs::path& log) {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        // stderr is opened as file descriptor 2 inside the child, so errors from the program land
        // in `log` rather than on this terminal.
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv[0] is the executable path, followed by the given arguments and a null terminator as
        // posix_spawn requires.
        args.insert(args.begin(), exe.string());
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + exe.string());
        posix_spawn_file_actions_destroy(&fa);
        // The parent closes its write end so that fgets sees end of file if the child exits
        // without printing, instead of blocking forever.
        close(fds[1]);
        FILE* f = fdopen(fds[0], "r");
        char line[256] = "";
        // Only the first line, at most 255 characters, is read. If the child prints nothing before
        // closing stdout, `s` is empty and the constructor throws.
        const std::string s = fgets(line, sizeof line, f) ? line : "";
        fclose(f);
        const auto at = s.find("listening on ");
        if (at == std::string::npos)
            throw std::runtime_error(exe.filename().string() + " did not start; see " +
                                     log.string());
        // Skips the 13 characters of "listening on ". Trailing CR and LF are then stripped, so
        // `url` can serve directly as an Origin header and be parsed for its port.
        url = s.substr(at + 13);
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
            url.pop_back();
    }
    // Runs when the Child goes out of scope, including during exception unwinding. It sends
    // SIGTERM and waits, so no bench program outlives the run.
    ~Child() {
        kill(pid_, SIGTERM);
        int st;
        waitpid(pid_, &st, 0);
    }
    std::string url;

    // CPU seconds (user + system) the program has used so far.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The field after the parenthesised command name begins at the last ')' plus two
        // characters. Using rfind keeps a name that itself contains ')' from shifting the fields.
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // Counting starts at field 3 (the state). Fields 14 and 15 are user and system time in
        // clock ticks, which are summed and divided by ticks per second.
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t pid_ = -1;
};

// One MOXET250Q call as a client program makes it through the C API: read the environment,
// call (which connects), end the session; -1 on failure.
double capiFreshCall();

// One MOXET250Q call through the C API on the thread's kept connection; -1 on failure.
double capiCall() {
    // Converted to CP949 once and reused, since the service expects the operator name in that
    // encoding.
    static const std::string name = text::cp949("가나다");
    char* b = tpalloc("FIELD", nullptr, 1024);
    auto put = [b](const char* f, const char* v) {
        return fbput(reinterpret_cast<FBUF*>(b), Fldid(f), v, 0);
    };
    // Operator 7059's user id, name and org code from operators.csv go into INF002, in that order.
    put("INF002", "7059");
    put("INF002", name.c_str());
    put("INF002", "DELM");
    put("INF003", "MOXET250Q");
    put("INF001", "S01");
    put("STR001", kWorkDate);
    // The survey sequence is sent as a 32-bit integer field, unlike the work date, which is a
    // string.
    std::int32_t seq = 1;
    (void)fbput(reinterpret_cast<FBUF*>(b), Fldid("INT002"), reinterpret_cast<const char*>(&seq),
                0);
    long len = 0;
    // Only tpcall is timed. Building and freeing the buffer are left out.
    const auto t0 = Clock::now();
    // tpcall receives the buffer by address and may replace it with the reply buffer, so the later
    // tpfree releases whichever buffer is current.
    const int rc = tpcall("MOXET250Q", b, 0, &b, &len, TPNOTRAN);
    const double t = ms(Clock::now() - t0);
    tpfree(b);
    return rc < 0 ? -1 : t;
}

double capiFreshCall() {
    // Unlike capiCall, the timing covers reading the environment, the call with its connect, and
    // tpend. On failure it returns before tpend.
    const auto t0 = Clock::now();
    if (tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") < 0 || capiCall() < 0)
        return -1;
    tpend();
    return ms(Clock::now() - t0);
}

struct Options {
    std::string dir;
    std::int64_t responses = 10000000;
    int calls = 2000;
    int clients = 32;
    double seconds = 10;
};

fs::path prepareRoot(const Options& o) {
    // With no --dir, the work folder sits under the system temp directory. Roots and CSV sets are
    // named by response count, so runs of different sizes keep separate data.
    const fs::path work =
        o.dir.empty() ? fs::temp_directory_path() / "moxe-web-bench" : fs::path(o.dir);
    const fs::path root = work / ("root-" + std::to_string(o.responses));
    for (const char* d : {"bin", "var", "web", "drive_c/WINDOWS/system32"})
        fs::create_directories(root / d);
    // skip_existing copies only files not already present, so a kept root keeps its earlier files,
    // while index.html below is rewritten every run.
    fs::copy(MOXE_INSTALL_TREE, root,
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    std::ofstream(root / "web" / "index.html") << "<!doctype html>";
    const fs::path db = root / "var" / "moxe.db";
    // The import runs only when moxe.db is missing, and the CSV files are written only when
    // responses.csv is missing. A second run with the same count reuses both.
    if (!fs::exists(db)) {
        const fs::path csv = work / ("csv-" + std::to_string(o.responses));
        if (!fs::exists(csv / "responses.csv"))
            writeCsv(csv, o.responses);
        auto conn =
            store::Connection::open("sqlite:" + db.string() + ".new", store::OpenMode::create);
        store::createSchema(*conn);
        const auto t0 = Clock::now();
        store::ImportReport r = store::importDirectory(*conn, csv);
        if (!r.ok)
            throw std::runtime_error("import refused: " + r.issues.front().reason);
        std::printf("imported %lld responses in %.1f s\n",
                    static_cast<long long>(r.counts.responses), ms(Clock::now() - t0) / 1000);
        if (!store::setPasswordHash(*conn, "7059", store::hashPassword(kPassword)))
            throw std::runtime_error("no operator 7059");
        // The connection is closed before the rename, so the database file is complete when it
        // takes its final name.
        conn.reset();
        fs::rename(db.string() + ".new", db);
    }
    return root;
}

std::string loginCookie(httplib::Client& c, const std::string& origin) {
    // The Origin header carries the server's own URL, and the body holds the operator id and
    // kPassword as JSON. Any outcome other than status 200 throws.
    auto r = c.Post("/api/login", {{"Origin", origin}},
                    std::string("{\"user\":\"7059\",\"password\":\"") + kPassword + "\"}",
                    "application/json");
    if (!r || r->status != 200)
        throw std::runtime_error("login failed");
    const std::string set = r->get_header_value("Set-Cookie");
    // Keeps only "name=value" of the cookie, up to the first ';'. Without a ';', find returns npos
    // and the whole header is kept.
    return set.substr(0, set.find(';'));
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a;
    in >> a;
    return a;
}

void report(const char* what, const std::vector<double>& lat, double peer = 0) {
    const double p50 = percentile(lat, 0.5);
    std::printf("%-34s %8zu %9.3f %9.3f", what, lat.size(), p50, percentile(lat, 0.99));
    // The ratio column is printed only when a peer median is given, so the reference row itself
    // shows none.
    if (peer > 0)
        std::printf(" %8.2fx", p50 / peer);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"moxe-web end to end: the statistics request of a large survey"};
    Options o;
    app.add_option("--dir", o.dir, "work folder (kept: CSV files and database are reused)");
    // Each option is range-checked, and CLI11_PARSE returns from main on an invalid value or on
    // --help.
    app.add_option("--responses", o.responses, "responses of the survey")
        ->check(CLI::Range(std::int64_t{1000}, std::int64_t{100000000}));
    app.add_option("--calls", o.calls, "sequential calls per path")->check(CLI::Range(10, 1000000));
    app.add_option("--clients", o.clients, "concurrent clients")->check(CLI::Range(1, 256));
    app.add_option("--seconds", o.seconds, "seconds of the concurrent run")
        ->check(CLI::Range(1.0, 600.0));
    CLI11_PARSE(app, argc, argv);
    try {
        const fs::path root = prepareRoot(o);
        // Set before the children start, so moxe-monitor and moxe-web inherit it through environ.
        // The in-process calls below see the same root.
        setenv("MOXE_ROOT", root.c_str(), 1);
        platform::setSystemRoot(root);
        fs::copy_file(MOXE_WEB_EXE, root / "bin" / "moxe-web",
                      fs::copy_options::overwrite_existing);
        // Port 0 lets each program pick a free port and report it in its first line. The monitor
        // is declared first, so on exit moxe-web is stopped before it.
        Child monitor(
            MOXE_MONITOR_EXE,
            {"--port", "0", "--write-env", "--log", (root / "var" / "monitor.log").string()},
            root / "var" / "monitor.err");
        Child web(root / "bin" / "moxe-web",
                  {"--port", "0", "--threads", std::to_string(o.clients + 4)},
                  root / "var" / "web.log");
        // The port is the text after the last ':' of the reported URL.
        const int port = std::stoi(web.url.substr(web.url.rfind(':') + 1));
        const std::string path = std::string("/api/surveys/") + kWorkDate + "/1/statistics";

        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        const std::string cookie = loginCookie(c, web.url);
        // This first request both warms the survey and checks that the path works before any
        // timing starts.
        auto first = c.Get(path, {{"Cookie", cookie}});
        if (!first || first->status != 200)
            throw std::runtime_error("the statistics request failed");
        std::printf("survey %s/1: %zu bytes of JSON per answer\n\n", kWorkDate, first->body.size());

        if (tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") < 0)
            throw std::runtime_error("tmaxreadenv failed");
        // The environment is read, and the operator identity assigned, before the first capiCall
        // in the loop.
        txclient::assignOperatorIdentity();
        std::vector<double> capi, fresh, recipe, http, floor, json;
        // Rounds −50 to −1 are warm-up rounds whose timings are discarded. Every round runs all
        // six measurements one after another, so each row of the report covers the same stretch of
        // time.
        for (int i = -50; i < o.calls; ++i) { // interleaved, so all three see the same machine
            const double t = capiCall();
            const double tn = capiFreshCall();
            // capiFreshCall ends its session with tpend, so the environment is read again before
            // the standard call sequence.
            if (tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") < 0)
                throw std::runtime_error("tmaxreadenv failed");
            auto t0 = Clock::now();
            stat::Statistics s;
            const bool ok = stat::inquire(kWorkDate, 1, s).status == stat::CallStatus::ok;
            const double tr = ms(Clock::now() - t0);
            t0 = Clock::now();
            const std::size_t bytes = web::statisticsJson(s).size();
            const double tj = ms(Clock::now() - t0);
            t0 = Clock::now();
            auto r = c.Get(path, {{"Cookie", cookie}});
            const double th = ms(Clock::now() - t0);
            t0 = Clock::now();
            auto f = c.Get("/api/session", {{"Cookie", cookie}});
            const double tf = ms(Clock::now() - t0);
            // Any single failed measurement aborts the run instead of skewing the percentiles.
            if (t < 0 || tn < 0 || !ok || bytes == 0 || !r || r->status != 200 || !f ||
                f->status != 200)
                throw std::runtime_error("a call failed");
            if (i >= 0) {
                capi.push_back(t);
                fresh.push_back(tn);
                recipe.push_back(tr);
                http.push_back(th);
                floor.push_back(tf);
                json.push_back(tj);
            }
        }
        tpend();
        std::printf("%-34s %8s %9s %9s %9s\n", "one client (ms)", "calls", "p50", "p99",
                    "vs C API");
        // Every ratio except the last is taken against the kept-connection C API median. The last
        // line compares HTTP against the connection-per-call median instead.
        const double peer = percentile(capi, 0.5), freshPeer = percentile(fresh, 0.5);
        report("C API tpcall, kept connection", capi);
        report("C API, a connection per call", fresh, peer);
        report("standard call sequence", recipe, peer);
        report("HTTP -> moxe-web -> JSON", http, peer);
        report("HTTP alone (GET /api/session)", floor, peer);
        report("the answer's JSON alone (in process)", json, peer);
        std::printf("HTTP -> JSON against the C API with a connection per call: %.2fx\n",
                    percentile(http, 0.5) / freshPeer);

        // CPU totals of both programs are sampled before the concurrent run, so their growth
        // divided by the number of successful requests gives CPU milliseconds per request.
        const double webCpu0 = web.cpuSeconds(), monitorCpu0 = monitor.cpuSeconds();
        std::atomic<long> failures{0};
        // Each thread appends only to its own vector, so no lock is needed. Failures are shared
        // and therefore atomic.
        std::vector<std::vector<double>> lat(static_cast<std::size_t>(o.clients));
        const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int k = 0; k < o.clients; ++k)
            threads.emplace_back([&, k] {
                httplib::Client cl("127.0.0.1", port);
                cl.set_keep_alive(true);
                auto& mine = lat[static_cast<std::size_t>(k)];
                // Requests continue until the shared deadline, with a cap of 10,000,000 per
                // thread. Failed requests are counted but add no latency.
                for (long i = 0; i < 10000000 && Clock::now() < end; ++i) {
                    const auto t0 = Clock::now();
                    auto r = cl.Get(path, {{"Cookie", cookie}});
                    if (!r || r->status != 200)
                        ++failures;
                    else
                        mine.push_back(ms(Clock::now() - t0));
                }
            });
        for (auto& t : threads)
            t.join();
        // The elapsed time spans thread start to the last join, so requests per second includes
        // any thread that finishes late.
        const double secs = ms(Clock::now() - start) / 1000;
        std::vector<double> all;
        for (auto& v : lat)
            all.insert(all.end(), v.begin(), v.end());
        std::printf("\n%d concurrent clients, %.1f s: %.0f requests/s, p50 %.3f ms, p99 %.3f ms, "
                    "%ld failed\n",
                    o.clients, secs, static_cast<double>(all.size()) / secs, percentile(all, 0.5),
                    percentile(all, 0.99), failures.load());
        const double n = static_cast<double>(all.size());
        std::printf("CPU per request: moxe-web %.3f ms, moxe-monitor %.3f ms (machine: %u cores, "
                    "load average at the end %s)\n",
                    (web.cpuSeconds() - webCpu0) * 1000 / n,
                    (monitor.cpuSeconds() - monitorCpu0) * 1000 / n,
                    std::thread::hardware_concurrency(), loadAverage().c_str());
        // Any failed concurrent request makes the exit status 1.
        return failures.load() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // Errors from setup, login or a failed call end up here. The Child destructors have
        // already stopped both programs during unwinding.
        std::fprintf(stderr, "web-bench: %s\n", e.what());
        return 1;
    }
}
