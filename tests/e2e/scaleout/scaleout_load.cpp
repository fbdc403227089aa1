// scaleout-load: the client side of the scale-out test, through the real client library.
//   scaleout-load load --clients N --seconds S [--kill PID --kill-after S]
//       N clients run actions (read the environment, call MOXET110P, end the session) for S
//       seconds; with --kill, SIGKILL goes to PID after the given seconds. Prints the counts
//       and exits 1 when an action that started after the killed host was gone failed (only
//       calls sent to it before may), or when none succeeded after it.
//   scaleout-load watch --label L --respondents N --responses M --seconds S
//       Calls MOXET250Q for the survey 20300101-1 on label L until it shows whole (N
//       respondents, M responses); exits 1 when it shows in part or not within S seconds.
//   scaleout-load csv DIR --respondents N
//       Writes the import folder of that survey: N respondents, 4 answers each.
// The system root (MOXE_ROOT) holds the environment file with the labels.
#include "text/cp949.h"
#include "tmax/tmax.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
const char* const kEnvFile = "C:\\WINDOWS\\system32\\tmax.env";

FBUF* fb(char* b) {
    return reinterpret_cast<FBUF*>(b);
}

// A request buffer with the header of every call and a survey key.
char* request(const char* service, const char* function, const std::string& workDate,
              std::int32_t seq) {
    static const std::string name = moxe::text::cp949("가나다");
    char* b = tpalloc("FIELD", nullptr, 1024);
    // A refused put shows as the call's failure, which the run counts.
    (void)fbput(fb(b), Fldid("INF002"), "7059", 0);
    (void)fbput(fb(b), Fldid("INF002"), name.c_str(), 0);
    (void)fbput(fb(b), Fldid("INF002"), "DELM", 0);
    (void)fbput(fb(b), Fldid("INF003"), service, 0);
    (void)fbput(fb(b), Fldid("INF001"), function, 0);
    (void)fbput(fb(b), Fldid("STR001"), workDate.c_str(), 0);
    (void)fbput(fb(b), Fldid("INT002"), reinterpret_cast<const char*>(&seq), 0);
    return b;
}

// True once every thread of `pid` has ended, so the kernel has closed its sockets: the
// process has vanished, or is a zombie whose task list holds only itself (a group leader
// shows as a zombie while its other threads still run).
bool hasExited(int pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream stat(dir + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto paren = line.rfind(')');
    if (paren == std::string::npos || line.compare(paren, 3, ") Z") != 0)
        return false;
    std::error_code ec;
    long tasks = 0;
    for (auto it = std::filesystem::directory_iterator(dir + "/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++tasks;
    return tasks <= 1;
}

struct Outcome {
    Clock::time_point start;
    Clock::time_point end;
    bool ok;
    int err;
};

int runLoad(int clients, double seconds, const std::string& workDate, int killPid,
            double killAfter) {
    std::vector<std::vector<Outcome>> results(static_cast<std::size_t>(clients));
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::atomic<bool> killed{false};
    Clock::time_point killTime = Clock::time_point::max();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            auto& mine = results[static_cast<std::size_t>(c)];
            // Bounded in count as well as time.
            for (long n = 0; n < 5'000'000 && Clock::now() < end; ++n) {
                const auto start = Clock::now();
                bool ok = tmaxreadenv(kEnvFile, "DELM_MOXEPRJ") >= 0;
                int err = ok ? 0 : gettperrno();
                if (ok) {
                    char* b = request("MOXET110P", "S02", workDate, 1);
                    long len = 0;
                    ok = tpcall("MOXET110P", b, 0, &b, &len, TPNOTRAN) == 0;
                    err = ok ? 0 : gettperrno();
                    tpfree(b);
                }
                tpend(); // one session per action, as the screens have it
                mine.push_back({start, Clock::now(), ok, err});
            }
        });
    if (killPid > 0) {
        std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(killAfter)));
        ::kill(killPid, SIGKILL);
        // Calls sent to the host before it is gone may fail; none started after.
        const auto giveUp = Clock::now() + 5s;
        while (!hasExited(killPid) && Clock::now() < giveUp)
            std::this_thread::sleep_for(200us);
        killTime = Clock::now();
        killed = true;
    }
    for (auto& t : threads)
        t.join();

    long ok = 0, failed = 0, failedBefore = 0, afterKill = 0, okAfterKill = 0;
    for (const auto& v : results)
        for (const Outcome& o : v) {
            (o.ok ? ok : failed) += 1;
            if (o.start >= killTime) {
                ++afterKill;
                okAfterKill += o.ok ? 1 : 0;
            } else if (!o.ok) {
                ++failedBefore;
            }
        }
    const long failedAfter = afterKill - okAfterKill;
    std::printf("%d clients, %.0f s: %ld actions, %ld succeeded, %ld failed (%ld of them "
                "started before the killed host was gone, %ld after); %ld started after, %ld "
                "of them succeeded\n",
                clients, seconds, ok + failed, ok, failed, failedBefore, failedAfter, afterKill,
                okAfterKill);
    for (const auto& v : results)
        for (const Outcome& o : v)
            if (!o.ok && o.start >= killTime)
                std::printf("failed %.1f ms after the host was gone, in %.1f ms: %d %s\n",
                            std::chrono::duration<double, std::milli>(o.start - killTime).count(),
                            std::chrono::duration<double, std::milli>(o.end - o.start).count(),
                            o.err, tpstrerror(o.err));
    if (ok == 0 || failedAfter != 0 || (killed && okAfterKill == 0)) {
        std::printf("FAILED\n");
        return 1;
    }
    return 0;
}

// Respondents and responses that MOXET250Q shows for 20300101-1; nullopt when it knows no
// such survey (yet).
std::optional<std::pair<long, long>> surveyCounts() {
    char* b = request("MOXET250Q", "S01", "20300101", 1);
    long len = 0;
    std::optional<std::pair<long, long>> out;
    if (tpcall("MOXET250Q", b, 0, &b, &len, TPNOTRAN) == 0) {
        const char* rows = fbgetvals(fb(b), Fldid("INT100"), 0);
        const int n = rows ? std::atoi(rows) : 0;
        long responses = 0;
        for (int i = 0; i + 1 < n; ++i)
            responses += std::atol(fbgetvals(fb(b), Fldid("INT112"), i));
        const char* total = n > 0 ? fbgetvals(fb(b), Fldid("INT112"), n - 1) : nullptr;
        out = std::pair{total ? std::atol(total) : -1L, responses};
    }
    tpfree(b);
    return out;
}

int runWatch(const std::string& label, long respondents, long responses, double seconds) {
    if (tmaxreadenv(kEnvFile, label.c_str()) < 0) {
        std::printf("no label %s\n", label.c_str());
        return 1;
    }
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long polls = 0;
    while (Clock::now() < end) {
        ++polls;
        auto counts = surveyCounts();
        if (!counts) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        const double took = std::chrono::duration<double>(Clock::now() - begin).count();
        if (counts->first != respondents || counts->second != responses) {
            std::printf("the import shows in part: %ld respondents, %ld responses\n", counts->first,
                        counts->second);
            return 1;
        }
        std::printf("the import shows whole on %s after %.3f s (%ld polls): %ld respondents, "
                    "%ld responses\n",
                    label.c_str(), took, polls, respondents, responses);
        tpend();
        return 0;
    }
    std::printf("the import did not show on %s within %.0f s\n", label.c_str(), seconds);
    return 1;
}

int writeCsv(const std::filesystem::path& dir, long respondents) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "surveys.csv")
        << "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
           "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
           "20300101,1,확장 시험 설문,1,10,90,01,01,01,Y,N,1,20300101,20300131,Y\n";
    std::ofstream q(dir / "questions.csv");
    std::ofstream a(dir / "answers.csv");
    q << "work_date,work_seq,question_no,question_text\n";
    a << "work_date,work_seq,question_no,answer_no,answer_text\n";
    for (int i = 1; i <= 4; ++i) {
        q << "20300101,1," << i << ",문항 " << i << "\n";
        for (int j = 1; j <= 3; ++j)
            a << "20300101,1," << i << "," << j << ",답변 " << j << "\n";
    }
    std::ofstream p(dir / "respondents.csv");
    std::ofstream r(dir / "responses.csv");
    p << "work_date,work_seq,respondent_id,age\n";
    r << "work_date,work_seq,respondent_id,question_no,answer_no\n";
    for (long i = 0; i < respondents; ++i) {
        p << "20300101,1,S" << i << "," << 10 + i % 85 << "\n";
        for (int k = 1; k <= 4; ++k)
            r << "20300101,1,S" << i << "," << k << "," << 1 + (i + k) % 3 << "\n";
    }
    return p && r ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"scaleout-load: the client side of the scale-out test"};
    app.require_subcommand(1);
    int clients = 32, killPid = 0;
    double seconds = 20, killAfter = 10;
    long respondents = 0, responses = 0;
    std::string label = "DELM_MOXEPRJ", dir;
    std::string workDate;
    auto* load = app.add_subcommand("load", "concurrent actions, one host killed half-way");
    load->add_option("--clients", clients)->check(CLI::Range(1, 256));
    load->add_option("--seconds", seconds)->check(CLI::Range(1.0, 600.0));
    load->add_option("--survey", workDate, "work date of a survey with serial 1")->required();
    load->add_option("--kill", killPid, "process to SIGKILL half-way");
    load->add_option("--kill-after", killAfter, "seconds before the kill");
    auto* watch = app.add_subcommand("watch", "wait for the import of 20300101-1, whole");
    watch->add_option("--label", label);
    watch->add_option("--respondents", respondents)->required();
    watch->add_option("--responses", responses)->required();
    watch->add_option("--seconds", seconds)->check(CLI::Range(1.0, 600.0));
    auto* csv = app.add_subcommand("csv", "write the import folder of 20300101-1");
    csv->add_option("dir", dir)->required();
    csv->add_option("--respondents", respondents)->required()->check(CLI::Range(1L, 10'000'000L));
    CLI11_PARSE(app, argc, argv);

    if (*csv)
        return writeCsv(dir, respondents);
    if (*watch)
        return runWatch(label, respondents, responses, seconds);
    return runLoad(clients, seconds, workDate, killPid, killAfter);
}
