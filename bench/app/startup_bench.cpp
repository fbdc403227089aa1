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
    waitpid(pid, &status, 0);
    long long painted = 0;
    long rssKb = 0;
    if (std::sscanf(out.c_str(), "first_paint_ns=%lld peak_rss_kb=%ld", &painted, &rssKb) != 2 ||
        painted == 0)
        throw std::runtime_error(std::string("no measurement from the ") + kind + " probe: " + out);
    return {(painted - started) / 1e6, rssKb / 1024.0};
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

        runProbe("bare"); // warm the file cache for all three
        runProbe("label");
        runProbe("app");
        std::vector<double> bareMs, labelMs, appMs, bareMb, labelMb, appMb;
        for (int i = 0; i < runs; ++i) {
            const Sample b = runProbe("bare");
            const Sample l = runProbe("label");
            const Sample a = runProbe("app");
            bareMs.push_back(b.startupMs);
            bareMb.push_back(b.peakMb);
            labelMs.push_back(l.startupMs);
            labelMb.push_back(l.peakMb);
            appMs.push_back(a.startupMs);
            appMb.push_back(a.peakMb);
        }
        fs::current_path(root.parent_path());
        fs::remove_all(root);

        const char* platform = std::getenv("QT_QPA_PLATFORM");
        std::printf("platform: %s, %d runs each\n", platform ? platform : "default (DISPLAY)",
                    runs);
        std::printf("%-28s %10s %10s %14s\n", "", "median ms", "min ms", "peak RSS MB");
        std::printf("%-28s %10.1f %10.1f %14.1f\n", "bare Qt window 777x627", median(bareMs),
                    *std::min_element(bareMs.begin(), bareMs.end()),
                    *std::max_element(bareMb.begin(), bareMb.end()));
        std::printf("%-28s %10.1f %10.1f %14.1f\n", "same with one Korean label", median(labelMs),
                    *std::min_element(labelMs.begin(), labelMs.end()),
                    *std::max_element(labelMb.begin(), labelMb.end()));
        std::printf("%-28s %10.1f %10.1f %14.1f\n", "moxet250q main window", median(appMs),
                    *std::min_element(appMs.begin(), appMs.end()),
                    *std::max_element(appMb.begin(), appMb.end()));
        const double ratio = median(appMs) / median(bareMs);
        const double peak = *std::max_element(appMb.begin(), appMb.end());
        std::printf("start-up ratio to the bare window %.2f (target within 1.50): %s\n", ratio,
                    ratio <= 1.5 ? "met" : "MISSED");
        std::printf("start-up ratio to the window with one label %.2f\n",
                    median(appMs) / median(labelMs));
        std::printf("peak memory %.1f MB (target under 60): %s\n", peak,
                    peak < 60 ? "met" : "MISSED");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 1;
    }
}
