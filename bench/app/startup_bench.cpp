// Start-up time (process start to the first complete paint of the window) and peak memory of
// moxet250q, next to a bare Qt window of the same size started the same way in the same run,
// and to the same window with one line of Korean text (the font system's start included).
//   startup_bench [runs]      (default 10 runs of each, interleaved)
// Runs in a temporary installation root laid out from install/, in its bin folder, on the
// display in DISPLAY or else on the offscreen platform. Targets: start-up within 1.5 times
// the bare window's, peak memory under 60 MB.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Sample {
    double startupMs;
    double peakMb;
    double cpuMs; // user + system time of the whole run: steadier than the clock on a busy host
};

Sample runProbe(const char* kind) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string program = MOXE_PROBE;
    std::string arg = kind;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const long long started = monotonicNs();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    long long painted = 0;
    long rssKb = 0;
    if (std::sscanf(out.c_str(), "first_paint_ns=%lld peak_rss_kb=%ld", &painted, &rssKb) != 2 ||
        painted == 0)
        throw std::runtime_error(std::string("no measurement from the ") + kind + " probe: " + out);
    return {(painted - started) / 1e6, rssKb / 1024.0, cpuMs};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    try {
        std::string tmpl = (fs::temp_directory_path() / "moxe-startup.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        const fs::path root = tmpl;
        fs::copy(MOXE_INSTALL_TREE, root, fs::copy_options::recursive);
        fs::create_directories(root / "bin");
        setenv("MOXE_ROOT", root.c_str(), 1);
        if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::current_path(root / "bin");

        const char* kinds[] = {"bare", "label", "app"};
        const char* names[] = {"bare Qt window 777x627", "same with one Korean label",
                               "moxet250q main window"};
        for (const char* kind : kinds) // warm the file cache for all three
            runProbe(kind);
        std::vector<Sample> samples[3];
        for (int i = 0; i < runs; ++i)
            for (int k = 0; k < 3; ++k)
                samples[k].push_back(runProbe(kinds[k]));
        fs::current_path(root.parent_path());
        fs::remove_all(root);

        double medianMs[3], medianCpu[3], peakMb[3];
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        std::printf("platform: %s, %d runs each, interleaved\n",
                    platform ? platform : "default (DISPLAY)", runs);
        std::printf("%-28s %10s %8s %12s %12s\n", "", "median ms", "min ms", "median cpu ms",
                    "peak RSS MB");
        for (int k = 0; k < 3; ++k) {
            std::vector<double> ms, cpu;
            peakMb[k] = 0;
            for (const Sample& x : samples[k]) {
                ms.push_back(x.startupMs);
                cpu.push_back(x.cpuMs);
                peakMb[k] = std::max(peakMb[k], x.peakMb);
            }
            medianMs[k] = median(ms);
            medianCpu[k] = median(cpu);
            std::printf("%-28s %10.1f %8.1f %12.1f %12.1f\n", names[k], medianMs[k],
                        *std::min_element(ms.begin(), ms.end()), medianCpu[k], peakMb[k]);
        }
        const double ratio = medianMs[2] / medianMs[0];
        std::printf("start-up ratio to the bare window %.2f (cpu %.2f), target within 1.50: %s\n",
                    ratio, medianCpu[2] / medianCpu[0], ratio <= 1.5 ? "met" : "MISSED");
        std::printf("start-up ratio to the window with one label %.2f (cpu %.2f)\n",
                    medianMs[2] / medianMs[1], medianCpu[2] / medianCpu[1]);
        std::printf("peak memory %.1f MB (target under 60): %s\n", peakMb[2],
                    peakMb[2] < 60 ? "met" : "MISSED");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 1;
    }
}
